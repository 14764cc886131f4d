"""Objects as flat rows: one dict per object, for csv.DictWriter or pandas."""
from ._session import Reader


def _cell(value):
    if isinstance(value, (bytes, bytearray)):
        return value.hex()
    if isinstance(value, tuple):
        return " ".join(str(item) for item in value)
    return value


def to_rows(source, types=None):
    """Yields a dict per object of a log file (a path or an open reader):
    time (seconds), time_ns, type, type_name, size, then the decoded fields.
    Bytes become hex, arrays of numbers space-separated text. types, when
    given, keeps only the objects of those type numbers."""
    reader = source if isinstance(source, Reader) else Reader(source)
    try:
        for obj in reader:
            if types is not None and obj.type not in types:
                continue
            row = {"time": obj.seconds, "time_ns": obj.time_ns, "type": obj.type,
                   "type_name": obj.type_name, "size": obj.size}
            for name, value in obj.fields.items():
                row[name] = _cell(value)
            yield row
    finally:
        if reader is not source:
            reader.close()


def columns(rows):
    """Every key of these rows, in the order first seen: the fieldnames for
    csv.DictWriter."""
    seen = {}
    for row in rows:
        seen.update(dict.fromkeys(row))
    return list(seen)
