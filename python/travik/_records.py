"""Objects as Python sees them, and the codec between their fields and the
library's memory records (the layouts come from the public header)."""
import struct
from typing import Any, Dict, Optional

from ._layouts import RECORDS

TIME_TEN_MICS = 0x1
TIME_ONE_NANS = 0x2
OBJECT_SIGNATURE = 0x4A424F4C
HEADER = struct.Struct("<IHHIIIHHQ")  # the 32-byte object header
SERIAL_EVENT = 90
SERIAL_INLINE_FLAGS = 0xC  # the serial event keeps its data in bytes 48 to 63


# Types without a record of their own, named as the travik tool names them.
_UNRECORDED_NAMES = {0: "Unknown", 10: "Container"}


def type_name(object_type: int) -> str:
    """The name of an object type: the header's record name without KTR and _t."""
    record = RECORDS.get(object_type)
    if record:
        return record[0]
    return _UNRECORDED_NAMES.get(object_type, f"Type{object_type}")


class Object:
    """One object of a log file.

    time_ns and seconds: its time since the start of the measurement; type
    and type_name; raw: the record's bytes as the library returns them (for
    records with data blocks the fixed part, whose pointer fields mean
    nothing); blocks: the data blocks of such records, by their field name;
    fields: every named field of the record decoded, blocks included."""

    __slots__ = ("type", "time_ns", "raw", "blocks", "_fields")

    def __init__(self, object_type, time_ns, raw, blocks=None):
        self.type = object_type
        self.time_ns = time_ns
        self.raw = raw
        self.blocks = blocks
        self._fields = None

    @property
    def seconds(self) -> float:
        return self.time_ns / 1e9

    @property
    def type_name(self) -> str:
        return type_name(self.type)

    @property
    def size(self) -> int:
        """objectSize as a read reports it."""
        return struct.unpack_from("<I", self.raw, 8)[0]

    @property
    def fields(self) -> Dict[str, Any]:
        if self._fields is None:
            self._fields = decode(self)
        return self._fields

    def __repr__(self):
        return f"<travik.Object {self.type_name} at {self.seconds:.9f} s>"

    def __eq__(self, other):
        # Records the header does not describe compare by their bytes.
        return (isinstance(other, Object) and self.type == other.type
                and self.time_ns == other.time_ns
                and (self.fields or self.raw) == (other.fields or other.raw))


class _Codec:
    """One Struct over a record's named fields, and what to do with each item."""

    def __init__(self, fields):
        layout, plan, position = "<", [], 0
        for name, offset, fmt, count in fields:
            layout += f"{offset - position}x" if offset > position else ""
            if fmt in "Bc" and (count > 1 or fmt == "c"):
                layout += f"{count}s"
                plan.append((name, 1, "text" if fmt == "c" else "bytes", fmt))
            else:
                layout += f"{count}{fmt}"
                plan.append((name, count, None, fmt))
            position = offset + struct.calcsize(f"<{count}{fmt}")
        self.struct = struct.Struct(layout)
        self.plan = plan

    def decode(self, raw):
        if len(raw) < self.struct.size:
            raw = raw.ljust(self.struct.size, b"\0")
        values = self.struct.unpack_from(raw)
        fields, at = {}, 0
        for name, count, kind, _ in self.plan:
            if count > 1:
                fields[name] = values[at:at + count]
            elif kind == "text":
                fields[name] = values[at].split(b"\0", 1)[0].decode("utf-8", "replace")
            else:
                fields[name] = values[at]
            at += count
        return fields

    def encode_into(self, buffer, fields, object_type):
        values = []
        for name, count, kind, _ in self.plan:
            value = fields.get(name, 0 if kind is None else b"")
            if kind == "text" and isinstance(value, str):
                value = value.encode("utf-8")
            if count > 1:
                value = tuple(value)
                if len(value) > count:
                    raise ValueError(f"{type_name(object_type)}.{name} holds {count} values")
                values += value + (0,) * (count - len(value))
            else:
                values.append(value)
        unknown = set(fields) - {name for name, _, _, _ in self.plan}
        if unknown:
            raise ValueError(f"{type_name(object_type)} has no field {', '.join(sorted(unknown))}")
        try:
            self.struct.pack_into(buffer, 0, *values)
        except struct.error as error:
            raise _range_error(type_name(object_type), self.plan, values) or ValueError(
                f"{type_name(object_type)}: {error}") from None


def _limits(fmt):
    """The range of an integer struct format, None for others."""
    if fmt not in "bBhHiIqQ":
        return None
    bits = 8 * struct.calcsize(fmt)
    return (0, (1 << bits) - 1) if fmt.isupper() else (-(1 << (bits - 1)), (1 << (bits - 1)) - 1)


def check_range(name, fmt, value):
    """A ValueError naming the field when an integer value does not fit."""
    limits = _limits(fmt)
    if limits and isinstance(value, int) and not limits[0] <= value <= limits[1]:
        return ValueError(f"{name}: {value} is out of range {limits[0]} to {limits[1]}")
    return None


def _range_error(record_name, plan, values):
    at = 0
    for name, count, kind, fmt in plan:
        for value in values[at:at + count] if kind is None else ():
            error = check_range(f"{record_name}.{name}", fmt, value)
            if error:
                return error
        at += count
    return None


_codecs = {}


def codec(object_type):
    found = _codecs.get(object_type)
    if found is None and object_type in RECORDS:
        found = _codecs[object_type] = _Codec(RECORDS[object_type][4])
    return found


def decode_block(kind, data):
    if kind == "raw":
        return data
    if kind == "wide":
        return data.decode("utf-32-le", "replace")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data  # a text block may hold any bytes: the binary value of a variable


def decode(obj):
    """Every named field of an object's record; {} for records the header
    does not describe, or whose header is not the 32-byte one."""
    found = codec(obj.type)
    if found is None or struct.unpack_from("<H", obj.raw, 4)[0] != 32:
        return {}
    fields = found.decode(obj.raw)
    if obj.type == SERIAL_EVENT and fields["flags"] & SERIAL_INLINE_FLAGS:
        fields["data"] = obj.raw[48:64]
    elif obj.blocks:
        for (name, _, _, _, kind) in RECORDS[obj.type][5]:
            fields[name] = decode_block(kind, obj.blocks.get(name, b""))
    return fields


def block_bytes(kind, value, where):
    if isinstance(value, str):
        return value.encode("utf-32-le" if kind == "wide" else "utf-8")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{where} takes str or bytes, not {type(value).__name__}")


def record(object_type: int, time_ns: int = 0, fields: Optional[Dict[str, Any]] = None,
           **more: Any) -> "Object":
    """A new object of the given type with these fields (the header's field
    names; the data blocks of variable-length records as str or bytes)."""
    fields = dict(fields or {}, **more)
    if object_type not in RECORDS:
        raise ValueError(f"the public header describes no record of type {object_type}")
    name, size, base, client_index, _, blocks = RECORDS[object_type]
    inline = object_type == SERIAL_EVENT and fields.get("flags", 0) & SERIAL_INLINE_FLAGS
    if inline:
        blocks = ()
    data = {}
    for block_name, _, length_format, _, kind in blocks:
        value = block_bytes(kind, fields.pop(block_name, b""), f"{name}.{block_name}")
        if length_format == "H" and len(value) > 0xFFFF:
            raise ValueError(f"{name}.{block_name} holds at most 65535 bytes")
        data[block_name] = value
    inline_data = fields.pop("data", b"") if inline else b""
    buffer = bytearray(size)
    codec(object_type).encode_into(buffer, fields, object_type)
    if inline:
        if len(inline_data) > 16:
            raise ValueError("an inline serial event holds at most 16 bytes")
        buffer[48:48 + len(inline_data)] = inline_data
    object_size = base + sum(len(value) for value in data.values())
    error = check_range("time_ns", "Q", time_ns)
    if error:
        raise error
    HEADER.pack_into(buffer, 0, OBJECT_SIGNATURE, 32, 1, object_size, object_type, TIME_ONE_NANS,
                     client_index, 0, time_ns)
    return Object(object_type, time_ns, bytes(buffer), data or None)
