"""Frame tables: the frames of one bus family of a log file as numpy arrays
(one per column, no Python object per frame) or as a pandas DataFrame, and
frames written from such arrays.

The column reader travik._columns fills the arrays in C++ with the
interpreter lock released; without it the package's own iteration fills
them, with the same results."""
import datetime
import sys
from typing import Any, Dict, Iterable, Iterator, Optional, Tuple, Union

from . import _kinds
from ._kinds import CANFD_LENGTHS, DIRECTIONS, PAYLOAD_KINDS, PythonFrameReader, kind_named
from ._library import columns as _extension
from ._optional import need
from ._records import type_name
from ._session import DamagedFileError, Reader, TravikError

Time = Union[int, float, datetime.timedelta, datetime.datetime, None]
Numbers = Union[int, Iterable[int], None]
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
WHOLE = sys.maxsize


def _numpy(what):
    return need("numpy", what)


def time_ns(value: Time, name: str, start_time: Optional[datetime.datetime]) -> Optional[int]:
    """A time of a range as nanoseconds since the start of the measurement:
    seconds (int or float), a timedelta, or an aware datetime."""
    if value is None:
        return None
    if isinstance(value, datetime.datetime):
        if start_time is None:
            raise ValueError(f"{name}: the file carries no start time to place a datetime by")
        value = value - start_time
    if isinstance(value, datetime.timedelta):
        nanoseconds = value // datetime.timedelta(microseconds=1) * 1000
    elif isinstance(value, int) and not isinstance(value, bool):
        nanoseconds = value * 1000000000
    elif isinstance(value, float):
        nanoseconds = round(value * 1e9)
    else:
        raise TypeError(f"{name}: seconds, a timedelta or a datetime, not {type(value).__name__}")
    if nanoseconds < 0:
        raise ValueError(f"{name}: {value} lies before the start of the measurement")
    return nanoseconds


def start_ns(start_time: Optional[datetime.datetime]) -> Optional[int]:
    """The measurement start as nanoseconds since 1970, None when unknown."""
    if start_time is None:
        return None
    return (start_time - EPOCH) // datetime.timedelta(microseconds=1) * 1000


def number_set(values: Numbers, name: str):
    if values is None:
        return None
    values = [values] if isinstance(values, int) else list(values)
    for value in values:
        if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 0xFFFFFFFF:
            raise ValueError(f"{name}: {value!r} is not a number 0 to 4294967295")
    return sorted(set(values))


class Selection:
    """What a read takes: a kind, channels, identifiers and a time range."""

    def __init__(self, reader: Reader, kind, channels, ids, start, stop, start_ns_=None,
                 stop_ns_=None):
        kind_named(kind)
        self.kind = kind
        self.channels = number_set(channels, "channels")
        self.ids = number_set(ids, "ids")
        if self.ids is not None and kind in PAYLOAD_KINDS:
            raise ValueError(f"ids: {kind} frames have no identifier")
        begin = reader.header.start_time
        self.start = start_ns_ if start_ns_ is not None else time_ns(start, "start", begin) or 0
        self.stop = stop_ns_ if stop_ns_ is not None else time_ns(stop, "stop", begin)


def _as_arrays(np, kind: str, table: dict) -> Dict[str, Any]:
    """The lists of the Python path as the column reader's arrays."""
    rows = len(table["time_ns"])
    arrays = {}
    for name, code, width in kind_named(kind).columns:
        if width == 1:
            arrays[name] = np.array(table[name], dtype=code)
            continue
        packed = bytearray(rows * width)
        for i, (data, length) in enumerate(zip(table[name], table["length"])):
            packed[i * width:i * width + min(length, width)] = data[:min(length, width)]
        arrays[name] = np.frombuffer(packed, dtype="u1").reshape(rows, width)
    if kind in PAYLOAD_KINDS:
        lengths = np.array([len(payload) for payload in table["payload"]], dtype="i8")
        arrays["payload_offsets"] = np.concatenate(([0], np.cumsum(lengths))).astype("i8")
        arrays["payload"] = np.frombuffer(bytearray(b"".join(table["payload"])), dtype="u1")
    return arrays


def _python_tables(np, reader, selection, max_rows):
    with Reader(reader.path) as own:
        source = PythonFrameReader(own, selection.kind, selection.channels, selection.ids,
                                   selection.start, selection.stop)
        while True:
            table, status = source.read(max_rows)
            yield _as_arrays(np, selection.kind, table), status == "end"
            if status == "end":
                return


def _extension_tables(np, reader, selection, max_rows):
    expected = max(reader.header.object_count, 1)
    source = _extension.open(reader.path, selection.kind, selection.channels, selection.ids,
                             selection.start, selection.stop, expected)
    try:
        while True:
            found, status, objects_read, damaged = _extension.read(source, max_rows)
            if status == "damaged":
                raise DamagedFileError(f"{reader.path}: a {type_name(damaged)} object "
                                       "cannot be read: the file is damaged")
            arrays = {name: np.asarray(buffer) for name, buffer in found.items()}
            if status == "end":
                # A complete file read from its start must give every object it counts.
                whole = not selection.start and selection.stop is None
                count = reader.header.object_count
                if whole and reader.header.index_offset and objects_read < count:
                    raise DamagedFileError(f"{reader.path}: reading stopped after {objects_read} "
                                           f"of {count} objects: the file is damaged")
            yield arrays, status == "end"
            if status == "end":
                return
    finally:
        _extension.close(source)


def tables(reader: Reader, selection: Selection, max_rows: int = WHOLE,
           use_extension: Optional[bool] = None) -> Iterator[Dict[str, Any]]:
    """The selected frames in tables of up to max_rows rows: one table (it
    may be empty) for WHOLE, else every table that holds rows."""
    np = _numpy("reading frames into arrays")
    use = _extension is not None if use_extension is None else use_extension
    produce = _extension_tables if use else _python_tables
    for arrays, last in produce(np, reader, selection, max_rows):
        if len(arrays["time_ns"]) or (max_rows == WHOLE and last):
            yield arrays


def data_frame(arrays: Dict[str, Any], kind: str, index: Optional[str], base_ns: Optional[int],
               path: str):
    """A DataFrame of a frame table: direction by name, the data bytes as
    data0, data1, ...; Ethernet payloads as bytes; an absolute-time index
    (datetime64[ns, UTC]) for index="absolute"."""
    pd = need("pandas", "to_pandas")
    np = _numpy("to_pandas")
    columns = {}
    for name, _, width in kind_named(kind).columns:
        values = arrays[name]
        if name == "direction":
            columns[name] = pd.Categorical.from_codes(values, categories=DIRECTIONS)
        elif width > 1:
            for i in range(width):
                columns[f"{name}{i}"] = values[:, i]
        else:
            columns[name] = values
    if kind in PAYLOAD_KINDS:
        offsets, payload = arrays["payload_offsets"], arrays["payload"]
        columns["payload"] = [payload[a:b].tobytes() for a, b in zip(offsets[:-1], offsets[1:])]
    frame_index = None
    if index == "absolute":
        if base_ns is None:
            raise ValueError(f"index: {path} carries no start time for absolute times")
        stamps = (arrays["time_ns"] + np.int64(base_ns)).view("M8[ns]")
        frame_index = pd.DatetimeIndex(stamps, name="time").tz_localize("UTC")
    elif index is not None:
        raise ValueError(f"index: {index!r} is not None or 'absolute'")
    return pd.DataFrame(columns, index=frame_index)


# ------------------------------------------------------------------ writing

def _checked(np, name: str, values, code: str, rows: int, default=0, low=None, high=None):
    """A column as a contiguous array of type code, every value in range."""
    if values is None:
        return np.full(rows, default, dtype=code)
    array = np.asarray(values)
    if array.ndim == 0:
        array = np.full(rows, array)
    if array.shape != (rows,):
        raise ValueError(f"{name}: {array.shape[0] if array.ndim else 1} values for {rows} rows")
    if array.dtype.kind not in "biuf":
        raise TypeError(f"{name}: numbers, not {array.dtype}")
    if code == "?":
        return np.ascontiguousarray(array != 0)
    if array.dtype.kind == "f" and rows and not np.all(np.isfinite(array) & (array == np.floor(array))):
        raise ValueError(f"{name}: whole numbers, not {array[~(array == np.floor(array))][0]}")
    info = np.iinfo(code)
    low = info.min if low is None else low
    high = info.max if high is None else high
    if rows:
        outside = (array < low) | (array > high)
        if outside.any():
            raise ValueError(f"{name}: {array[outside][0]} is out of range {low} to {high}")
    return np.ascontiguousarray(array, dtype=code)


def _directions(np, values, rows):
    if values is None:
        return np.zeros(rows, dtype="u1")
    array = np.asarray(values)
    if array.dtype.kind in "OUS":
        names = array.astype(str)
        unknown = ~np.isin(names, DIRECTIONS)
        if unknown.any():
            raise ValueError(f"direction: {names[unknown][0]!r} is not Rx or Tx")
        return (names == "Tx").astype("u1")
    return _checked(np, "direction", array, "u1", rows, high=1)


def _data(np, columns: dict, rows: int, width: int):
    """The data bytes as [rows, width] and each row's byte count, or None
    when no data was given (a 2-D array gives its width for every row)."""
    values = columns.pop("data", None)
    split = [f"data{i}" for i in range(width) if f"data{i}" in columns]
    if values is None and split:
        values = np.stack([np.asarray(columns.pop(name)) for name in split], axis=1)
    if values is None:
        return np.zeros((rows, width), dtype="u1"), None
    if not hasattr(values, "ndim") and len(values) and isinstance(values[0], (bytes, bytearray,
                                                                             memoryview)):
        lengths = np.array([len(value) for value in values], dtype="i8")
        if len(values) != rows:
            raise ValueError(f"data: {len(values)} values for {rows} rows")
        if rows and lengths.max() > width:
            raise ValueError(f"data: {lengths.max()} bytes, more than the {width} a frame holds")
        packed = np.zeros((rows, width), dtype="u1")
        for i, value in enumerate(values):
            packed[i, :len(value)] = np.frombuffer(bytes(value), dtype="u1")
        return packed, lengths
    array = np.asarray(values)
    if array.ndim != 2 or array.shape[0] != rows or array.shape[1] > width:
        raise ValueError(f"data: [rows, up to {width}] bytes, not the shape {array.shape}")
    packed = np.zeros((rows, width), dtype="u1")
    packed[:, :array.shape[1]] = _checked(np, "data", array.reshape(-1), "u1",
                                          array.size).reshape(array.shape)
    return packed, np.full(rows, array.shape[1], dtype="i8")


def _can_lengths(np, table, given_length, data_lengths, kind):
    rows = len(table["time_ns"])
    fd = table["fd"]
    if kind == "can" and fd.any():
        raise ValueError("fd: CAN FD frames are written with kind='canfd'")
    if (table["remote"] & fd).any():
        raise ValueError("remote: CAN FD frames have no remote form")
    wanted = given_length if given_length is not None else data_lengths
    dlc = table.get("dlc")
    if dlc is None:
        if wanted is None:
            wanted = np.zeros(rows, dtype="i8")
        codes = np.searchsorted(np.array(CANFD_LENGTHS), wanted)
        if (wanted > 64).any():
            raise ValueError(f"length: {wanted[wanted > 64][0]} bytes, more than a frame holds")
        dlc = np.where(fd, codes, np.minimum(wanted, 15)).astype("u1")
        table["dlc"] = dlc
    classic = np.where(table["remote"], 0, np.minimum(dlc, 8))
    length = np.where(fd, np.array(CANFD_LENGTHS, dtype="u1")[np.minimum(dlc, 15)], classic)
    if given_length is not None and (given_length != length).any():
        bad = np.nonzero(given_length != length)[0][0]
        raise ValueError(f"length: {given_length[bad]} does not go with dlc {dlc[bad]} "
                         f"(row {bad})")
    table["length"] = length.astype("u1")


def prepare(kind: str, columns: Dict[str, Any]) -> Tuple[Dict[str, Any], int]:
    """Checked, contiguous arrays of every column of a kind, and the rows."""
    np = _numpy("write_frames")
    found = kind_named(kind)
    if found.written_as is None:
        raise ValueError(f"kind: {kind} frames are not written from arrays")
    columns = dict(columns)
    if "time_ns" not in columns:
        raise ValueError("time_ns: a column of times is needed")
    rows = len(np.atleast_1d(np.asarray(columns["time_ns"])))
    table: Dict[str, Any] = {}
    widths = {name: width for name, _, width in found.columns}
    data, data_lengths = (_data(np, columns, rows, widths["data"]) if "data" in widths
                          else (None, None))
    given_length = columns.pop("length", None)
    if given_length is not None:
        given_length = _checked(np, "length", given_length, "i8", rows, low=0)
    payload = columns.pop("payload", None)
    offsets = columns.pop("payload_offsets", None)
    for name, code, width in found.columns:
        if name in ("data", "length"):
            continue
        value = columns.pop(name, None)
        if value is None and name in ("channel", "id"):
            raise ValueError(f"{name}: a column of {name}s is needed")
        if name == "direction":
            table[name] = _directions(np, value, rows)
        elif name == "time_ns":
            table[name] = _checked(np, name, value, code, rows, low=0)
        elif name in ("source", "destination"):
            table[name] = _checked(np, name, value, code, rows, high=(1 << 48) - 1)
        elif name == "dlc":
            if value is not None:
                table[name] = _checked(np, name, value, code, rows, high=15)
        elif kind == "canfd" and name in ("fd", "brs") and value is None:
            table[name] = table.get("fd", np.ones(rows, dtype="?")).copy()
        else:
            table[name] = _checked(np, name, value, code, rows)
    if columns:
        raise ValueError(f"{', '.join(sorted(columns))}: no column of {kind} frames")
    if kind in ("can", "canfd"):
        limit = np.where(table["extended"], 0x1FFFFFFF, 0x7FF)
        outside = table["id"] > limit
        if outside.any():
            raise ValueError(f"id: {table['id'][outside][0]:#x} is out of range of a "
                             f"{'extended' if table['extended'][outside][0] else 'standard'} "
                             "identifier")
        _can_lengths(np, table, given_length, data_lengths, kind)
    elif kind == "lin":
        if (table["id"] > 63).any():
            raise ValueError(f"id: {table['id'][table['id'] > 63][0]} is out of range 0 to 63")
        if "dlc" not in table:
            wanted = given_length if given_length is not None else data_lengths
            table["dlc"] = (np.zeros(rows, dtype="u1") if wanted is None
                            else _checked(np, "length", wanted, "u1", rows, high=8))
        table["length"] = np.minimum(table["dlc"], 8).astype("u1")
    else:
        table.update(_payload(np, payload, offsets, rows))
        table["length"] = np.diff(table["payload_offsets"]).astype("u2")
    if data is not None:
        table["data"] = data
    return table, rows


def _payload(np, payload, offsets, rows):
    if offsets is None:
        payload = [] if payload is None else list(payload)
        if len(payload) != rows:
            raise ValueError(f"payload: {len(payload)} values for {rows} rows")
        lengths = np.array([len(value) for value in payload], dtype="i8")
        offsets = np.concatenate(([0], np.cumsum(lengths))).astype("i8")
        payload = np.frombuffer(b"".join(bytes(value) for value in payload), dtype="u1")
    offsets = np.ascontiguousarray(offsets, dtype="i8")
    payload = np.ascontiguousarray(payload, dtype="u1")
    lengths = np.diff(offsets)
    if (offsets.shape != (rows + 1,) or (rows and (offsets[0] != 0 or (lengths < 0).any()
                                                   or offsets[-1] > len(payload)))):
        raise ValueError("payload_offsets: rows + 1 rising offsets into payload, from 0")
    if rows and lengths.max() > 0xFFFF:
        raise ValueError(f"payload: {lengths.max()} bytes, more than an Ethernet frame holds")
    return {"payload_offsets": offsets, "payload": payload}


def write_frames(writer, kind: str, columns: Dict[str, Any],
                 use_extension: Optional[bool] = None) -> int:
    table, rows = prepare(kind, columns)
    use = _extension is not None if use_extension is None else use_extension
    if use:
        written = _extension.write(writer._live(), kind, table, rows)  # pylint: disable=protected-access
    else:
        written = _kinds.write_rows(writer, kind, table, rows)
    if written < rows:
        raise TravikError(f"{writer.path}: frame {written} of {rows} was not written "
                          "(a failing disk)")
    return rows
