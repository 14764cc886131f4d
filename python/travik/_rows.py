"""Objects as flat rows: one dict per object, for csv.DictWriter or pandas."""
import os
from typing import Any, Dict, Iterable, Iterator, List, Optional, Union

from ._kinds import DIRECTIONS, EXTENDED_ID, TRANSMITTED
from ._session import Reader

CAN_FRAME_TYPES = {1, 86, 100, 101}


def _cell(value):
    if isinstance(value, (bytes, bytearray)):
        return value.hex()
    if isinstance(value, tuple):
        return " ".join(str(item) for item in value)
    return value


def _can_fields(obj, fields):
    """A CAN frame's fields with the identifier split from its extended bit
    and the direction by name, as the travik tool shows them."""
    split = {}
    for name, value in fields.items():
        if name == "id":
            split["id"] = value & ~EXTENDED_ID
            split["extended"] = bool(value & EXTENDED_ID)
        elif name != "dir":
            split[name] = value
    transmitted = fields["dir"] if obj.type == 101 else fields["flags"] & TRANSMITTED
    split["dir"] = DIRECTIONS[1 if transmitted else 0]
    return split


def to_rows(source: Union[str, "os.PathLike[str]", Reader],
            types: Optional[Iterable[int]] = None) -> Iterator[Dict[str, Any]]:
    """Yields a dict per object of a log file (a path or an open reader):
    time (seconds), time_ns, type, type_name, size, then the decoded fields.
    Bytes become hex, arrays of numbers space-separated text. CAN frames
    (types 1, 86, 100, 101) give their identifier without the extended bit,
    extended apart, and dir as "Rx" or "Tx". types, when given, keeps only
    the objects of those type numbers."""
    types = None if types is None else set(types)
    reader = source if isinstance(source, Reader) else Reader(source)
    try:
        for obj in reader:
            if types is not None and obj.type not in types:
                continue
            row = {"time": obj.seconds, "time_ns": obj.time_ns, "type": obj.type,
                   "type_name": obj.type_name, "size": obj.size}
            fields = obj.fields
            if obj.type in CAN_FRAME_TYPES and fields:
                fields = _can_fields(obj, fields)
            for name, value in fields.items():
                row[name] = _cell(value)
            yield row
    finally:
        if reader is not source:
            reader.close()


def columns(rows: Iterable[Dict[str, Any]]) -> List[str]:
    """Every key of these rows, in the order first seen: the fieldnames for
    csv.DictWriter."""
    seen = {}
    for row in rows:
        seen.update(dict.fromkeys(row))
    return list(seen)
