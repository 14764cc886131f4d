"""The three kinds of session: reading, writing and modifying a log file."""
import ctypes
import datetime
import errno
import fcntl
import os
import struct
from collections import namedtuple
from typing import Dict, Iterator, Optional, Tuple
from ctypes import byref, c_uint32, c_uint64

from ._layouts import RECORDS
from ._library import INVALID_HANDLE, MetadataCallback, SeekCallback, lib, unchecked
from ._records import (HEADER, SERIAL_EVENT, SERIAL_INLINE_FLAGS, TIME_TEN_MICS, Object,
                       type_name)

ACCESS_READ = 0x80000000
ACCESS_WRITE = 0x40000000
ACCESS_MODIFY = 0xC0000000
MAX_METADATA = 0xFFFFFF
CONTAINER = 10
_READ_FUNCTIONS = ("TRPeekObject", "TRReadObjectSecure", "TRFreeObject")
SYSTEMTIME = struct.Struct("<8H")
STATISTICS = struct.Struct("<I4BQQII16s16s72x")
FILE_HEADER = struct.Struct("<4sIIBBBBQQIB3x16s16sQII56x")


class TravikError(Exception):
    """A log file could not be read, written or changed."""


class DamagedFileError(TravikError):
    """The file is not a sound log file: a bad header, or objects that end early."""


Statistics = namedtuple("Statistics", "application file_size uncompressed_size object_count "
                        "objects_read start_time last_object_time")
FileHeader = namedtuple("FileHeader", "header_size api_number application compression_level "
                        "file_size uncompressed_size object_count start_time last_object_time "
                        "index_offset index_size comment_size")


def _datetime(packed):
    """A SYSTEMTIME as an aware UTC datetime, or None when it holds no time."""
    year, month, _, day, hour, minute, second, milliseconds = SYSTEMTIME.unpack(packed)
    try:
        return datetime.datetime(year, month, day, hour, minute, second, milliseconds * 1000,
                                 tzinfo=datetime.timezone.utc)
    except ValueError:
        return None


def _systemtime(moment):
    moment = moment.astimezone(datetime.timezone.utc)
    weekday = (moment.weekday() + 1) % 7  # SYSTEMTIME counts from Sunday
    return SYSTEMTIME.pack(moment.year, moment.month, weekday, moment.day, moment.hour,
                           moment.minute, moment.second, moment.microsecond // 1000)


def _window(buffer):
    """A buffer as bytes to unpack from, and its address and size as the
    library's arguments."""
    return (memoryview(buffer).cast("B"), ctypes.c_void_p(ctypes.addressof(buffer)),
            ctypes.c_size_t(ctypes.sizeof(buffer)))


def _address_of(data):
    return ctypes.cast(ctypes.c_char_p(data), ctypes.c_void_p).value or 0


def _grown(buffer, size):
    """The buffer itself when it holds size bytes, else a bigger one."""
    if ctypes.sizeof(buffer) >= size:
        return buffer
    return (c_uint64 * ((max(size, 2 * ctypes.sizeof(buffer)) + 7) // 8))()


def _being_written(path):
    """Whether a writing or modifying session, here or in another process, holds the file's lock."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        fcntl.flock(descriptor, fcntl.LOCK_SH | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(descriptor)


class _Session:
    _mode = "session"

    def __init__(self, path, access):
        self.path = os.fspath(path)
        self._handle = None
        handle = lib.TRCreateFile(os.fsencode(self.path), access)
        if handle is None or handle == INVALID_HANDLE:
            raise self._open_error(access)
        self._handle = handle

    def _open_error(self, access):
        if access != ACCESS_READ and _being_written(self.path):
            return BlockingIOError(errno.EWOULDBLOCK, "being written by another session",
                                   self.path)
        if access != ACCESS_WRITE:
            if not os.path.exists(self.path):
                return FileNotFoundError(errno.ENOENT, "no such log file", self.path)
            if os.path.isdir(self.path):
                return IsADirectoryError(errno.EISDIR, "a directory, not a log file", self.path)
            if not os.access(self.path, os.R_OK if access == ACCESS_READ else os.R_OK | os.W_OK):
                return PermissionError(errno.EACCES, "no permission to open", self.path)
            return DamagedFileError(f"{self.path}: not a travik log file (bad or short header)")
        return OSError(f"{self.path}: cannot create the file")

    def _live(self):
        if self._handle is None:
            raise TravikError(f"{self.path}: the file is closed")
        return self._handle

    def close(self) -> None:
        """Ends the session; a written file gets its index, comments and final header."""
        handle, self._handle = self._handle, None
        if handle is not None and not lib.TRCloseHandle(handle):
            raise TravikError(f"{self.path}: the file could not be completed on disk")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            lib.TRCloseHandle(self._handle)

    def _refuse(self, what):
        raise TravikError(f"{self.path}: cannot {what}: the file is open for {self._mode} "
                          "(use travik.create to write, travik.modify to change attributes)")

    def write(self, obj: Object) -> None:
        self._refuse("write objects")

    def set_attribute(self, name: str, value: str) -> None:
        self._refuse("set attributes")

    def add_metadata(self, kind: int, data: bytes) -> None:
        self._refuse("add metadata")

    @property
    def attributes(self) -> Dict[str, str]:
        """The comment attributes, by name."""
        handle = self._live()
        count = c_uint32()
        if not lib.TRGetNumCommentAttributes(handle, byref(count)):
            raise TravikError(f"{self.path}: cannot count the comment attributes")
        found = {}
        for index in range(count.value):
            name = self._wide_text(lambda buffer, size: lib.TRGetCommentAttributeName(
                handle, index, buffer, size))
            found[name] = self._wide_text(lambda buffer, size: lib.TRGetCommentAttributeString(
                handle, name, buffer, size))
        return found

    def _wide_text(self, call):
        size = c_uint32(4)
        buffer = ctypes.create_unicode_buffer(1)
        if not call(buffer, byref(size)):
            if size.value == 0:
                raise TravikError(f"{self.path}: a comment attribute vanished while read")
            buffer = ctypes.create_unicode_buffer(size.value // 4)
            if not call(buffer, byref(size)):
                raise TravikError(f"{self.path}: cannot read a comment attribute")
        return buffer.value

    def _set_attribute(self, name, value):
        if not isinstance(name, str) or not isinstance(value, str):
            raise TypeError("attribute names and values are str")
        if "\0" in name or "\0" in value or not name:
            raise ValueError("attribute names are not empty; names and values hold no NUL")
        if not lib.TRSetCommentAttributeString(self._live(), name, value):
            raise TravikError(f"{self.path}: cannot set the attribute {name!r}")


class Reader(_Session):
    """A log file open for reading: iterate it for its objects."""

    _mode = "reading"

    def __init__(self, path):
        super().__init__(path, ACCESS_READ)
        self.header = self._file_header()
        self._buffer = (c_uint64 * 64)()
        self._whole_file = True  # no seek yet: every object should come

    def _file_header(self):
        with open(self.path, "rb") as file:
            raw = file.read(FILE_HEADER.size).ljust(FILE_HEADER.size, b"\0")
        (_, size, api, app_id, level, major, minor, file_size, uncompressed, count, build,
         start, last, index_offset, index_size, comment_size) = FILE_HEADER.unpack(raw)
        return FileHeader(size, api, (app_id, major, minor, build), level, file_size,
                          uncompressed, count, _datetime(start), _datetime(last), index_offset,
                          index_size, comment_size)

    @property
    def statistics(self) -> Statistics:
        raw = bytearray(STATISTICS.size)
        struct.pack_into("<I", raw, 0, STATISTICS.size)
        buffer = (ctypes.c_char * len(raw)).from_buffer(raw)
        if not lib.TRGetFileStatistics(self._live(), buffer):
            raise TravikError(f"{self.path}: cannot get the statistics")
        (_, app_id, major, minor, build, file_size, uncompressed, count, objects_read, start,
         last) = STATISTICS.unpack(raw)
        return Statistics((app_id, major, minor, build), file_size, uncompressed, count,
                          objects_read, _datetime(start), _datetime(last))

    def seek(self, seconds: float) -> bool:
        """Goes to the first object at or after this time (seconds since the
        start of the measurement); False when no object is that late."""
        if seconds < 0:
            raise ValueError("seek takes a time at or after the start, in seconds")
        return self.seek_ns(round(seconds * 1e9))

    def seek_ns(self, time_ns: int) -> bool:
        """As seek, the time in nanoseconds."""
        self._whole_file = False
        return bool(lib.TRSeekTime(self._live(), time_ns, None, SeekCallback(), 0))

    def frames(self, kind: str = "can", channels=None, ids=None, start=None, stop=None,
               chunksize: Optional[int] = None):
        """The frames of a bus family as a dict of numpy arrays, one per
        column (docs/python.md lists them). kind: "can", "canfd", "lin",
        "ethernet" or "error"; channels, ids: a number or numbers to keep;
        start, stop: the time range [start, stop) in seconds since the start
        of the measurement (or a timedelta, or an aware datetime), found with
        the time seek. With chunksize, an iterator of such dicts of at most
        that many rows. Reads the file from its start, wherever iteration
        of this reader stands."""
        from . import _tables  # pylint: disable=import-outside-toplevel
        selection = _tables.Selection(self, kind, channels, ids, start, stop)
        found = _tables.tables(self, selection, chunksize or _tables.WHOLE)
        return found if chunksize else next(found)

    def to_pandas(self, kind: str = "can", channels=None, ids=None, start=None, stop=None,
                  index: Optional[str] = None, chunksize: Optional[int] = None):
        """The frames as a pandas DataFrame (an iterator of DataFrames with
        chunksize), with the dtypes of frames(); index="absolute" indexes
        the rows by their absolute time, datetime64[ns, UTC]."""
        from . import _tables  # pylint: disable=import-outside-toplevel
        base = _tables.start_ns(self.header.start_time)
        if index == "absolute" and base is None:
            raise ValueError(f"index: {self.path} carries no start time for absolute times")
        found = self.frames(kind, channels, ids, start, stop, chunksize)
        if not chunksize:
            return _tables.data_frame(found, kind, index, base, self.path)
        return (_tables.data_frame(table, kind, index, base, self.path) for table in found)

    def metadata(self) -> Iterator[Tuple[int, bytes]]:
        """The application metadata records, as (type, bytes), in writing order."""
        records = []

        def collect(data, length, kind, _):
            records.append((kind, ctypes.string_at(data, length)))
            return 1

        if not lib.TREnumMetadata(self._live(), MetadataCallback(collect), None):
            raise TravikError(f"{self.path}: cannot enumerate the metadata")
        return iter(records)

    def __iter__(self):
        return self._objects()

    def _objects(self):
        # One buffer serves every object; only the objects handed out are new.
        handle = ctypes.c_void_p(self._live())
        peek, read, free = (unchecked(name) for name in _READ_FUNCTIONS)
        string_at, unpack_from = ctypes.string_at, struct.unpack_from
        unpack_header = HEADER.unpack_from
        variable = {number: (row[1], row[5]) for number, row in RECORDS.items() if row[5]}
        view, address, capacity = _window(self._buffer)
        while True:
            if self._handle is None:  # closed while a loop still iterates
                self._live()
            if not peek(handle, address):
                break
            size = unpack_from("<I", view, 8)[0]
            if size > capacity.value - 96:
                peeked = bytes(view[:16])
                self._buffer = _grown(self._buffer, size + 96)
                view, address, capacity = _window(self._buffer)
                ctypes.memmove(address, peeked, 16)
            if not read(handle, address, capacity):
                kind = unpack_from("<I", view, 12)[0]
                raise DamagedFileError(f"{self.path}: a {type_name(kind)} object cannot be read: "
                                       "the file is damaged")
            _, header_size, _, size, kind, flags, _, _, stamp = unpack_header(view)
            if header_size < 32:
                stamp = 0
            elif flags & TIME_TEN_MICS:
                stamp *= 10000
            layout = variable.get(kind)
            if layout is None:
                yield Object(kind, stamp, bytes(view[:size]))
                continue
            record_size, blocks = layout
            data = {}
            if not (kind == SERIAL_EVENT and unpack_from("<I", view, 32)[0] & SERIAL_INLINE_FLAGS):
                for name, length_at, length_format, pointer_at, block_kind in blocks:
                    length = unpack_from(length_format, view, length_at)[0]
                    if block_kind == "wide":
                        length *= 4
                    pointer = unpack_from("<Q", view, pointer_at)[0]
                    data[name] = string_at(pointer, length) if length and pointer else b""
            free(handle, address)
            yield Object(kind, stamp, bytes(view[:record_size]), data)
        # A complete file read from its start must give every object it counts.
        read_count, count = self.statistics.objects_read, self.header.object_count
        if self._whole_file and self.header.index_offset and read_count < count:
            raise DamagedFileError(f"{self.path}: reading stopped after {read_count} of {count} "
                                   "objects: the file is damaged")


class Writer(_Session):
    """A new log file: write objects, attributes and metadata, then close."""

    _mode = "writing"

    def __init__(self, path, level=6, application=None, start_time=None):
        if not isinstance(level, int) or not 0 <= level <= 9:
            raise ValueError("the compression level is 0 (stored) to 9")
        super().__init__(path, ACCESS_WRITE)
        self._buffer = (c_uint64 * 64)()
        handle = self._handle
        lib.TRSetWriteOptions(handle, level, 0)
        if application is not None:
            if isinstance(application, int):
                application = (application,)
            parts = (tuple(application) + (0, 0, 0))[:4]
            if not all(isinstance(p, int) and 0 <= p <= 255 for p in parts):
                self.close()
                raise ValueError("application is (id, major, minor, build), each 0 to 255")
            lib.TRSetApplication(handle, *parts)
        start = _systemtime(start_time or datetime.datetime.now(datetime.timezone.utc))
        lib.TRSetMeasurementStartTime(handle, start)

    def write(self, obj: Object) -> None:
        """Writes one object: one that a reader gave, or one made with
        travik.record or the helpers of this class."""
        if not isinstance(obj, Object):
            raise TypeError(f"write takes a travik.Object, not {type(obj).__name__}")
        handle = self._live()
        raw = obj.raw
        if len(raw) < 16 or struct.unpack_from("<I", raw, 12)[0] != obj.type:
            raise ValueError(f"{type_name(obj.type)}: raw must be 16 bytes or more "
                             "and begin with a header of this type")
        if obj.type == CONTAINER:
            raise ValueError("containers (type 10) are the library's own: write their objects")
        row = RECORDS.get(obj.type)
        blocks = row[5] if row else ()
        if obj.type == SERIAL_EVENT and raw[32:33] and raw[32] & SERIAL_INLINE_FLAGS:
            blocks = ()
        size = max(len(raw), row[1] if blocks else 0)
        self._buffer = buffer = _grown(self._buffer, size)
        ctypes.memset(buffer, 0, size)
        ctypes.memmove(buffer, raw, len(raw))
        keep = []  # the blocks' bytes stay alive while the library reads them
        if blocks:
            # Pointers, lengths and objectSize come from the blocks, never from raw.
            view = memoryview(buffer).cast("B")
            for name, length_at, length_format, pointer_at, kind in blocks:
                value = (obj.blocks or {}).get(name, b"")
                keep.append(value)
                length = len(value) // 4 if kind == "wide" else len(value)
                struct.pack_into(length_format, view, length_at, length)
                struct.pack_into("<Q", view, pointer_at, _address_of(value))
            struct.pack_into("<I", view, 8, row[2] + sum(len(value) for value in keep))
        elif struct.unpack_from("<I", raw, 8)[0] > len(raw):
            raise ValueError(f"{type_name(obj.type)}: objectSize is larger than the record")
        if not lib.TRWriteObject(handle, buffer):
            raise TravikError(f"{self.path}: the {type_name(obj.type)} object was not written "
                              "(sizes that do not match its record, or a failing disk)")

    def write_frames(self, kind: str = "can", **columns) -> int:
        """Writes frames of a bus family from arrays, one per column, named
        and typed as frames() returns them (all of equal length; time_ns,
        channel and id are needed, the others have defaults, and data may be
        [rows, up to 8 or 64] bytes or a list of bytes). Returns the number
        of frames written."""
        from . import _tables  # pylint: disable=import-outside-toplevel
        return _tables.write_frames(self, kind, columns)

    def set_attribute(self, name: str, value: str) -> None:
        """Sets a comment attribute, stored when the file is closed."""
        self._set_attribute(name, value)

    def add_metadata(self, kind: int, data: bytes) -> None:
        """Stores an application metadata record: a type 0 to 255 and 1 to 16777215 bytes."""
        data = bytes(data)
        if not 0 <= kind <= 255 or not 1 <= len(data) <= MAX_METADATA:
            raise ValueError("metadata is a type 0 to 255 and 1 to 16777215 bytes")
        if not lib.TRWriteMetadata(self._live(), data, len(data), kind):
            raise TravikError(f"{self.path}: the metadata record was not written")


class Modifier(_Session):
    """An existing log file open to change its comment attributes in place."""

    _mode = "modifying"

    def __init__(self, path):
        super().__init__(path, ACCESS_MODIFY)

    def set_attribute(self, name: str, value: str) -> None:
        """Sets a comment attribute; the file is rewritten when closed."""
        self._set_attribute(name, value)
