"""The bus families of frame tables, and their rows read and written in
Python: the path that serves where the column reader travik._columns is not
built, with the same results.

A kind reads the objects of its types; each gives one row of the kind's
columns (name, numpy type code, values per row)."""
from typing import Dict, List, NamedTuple, Optional, Sequence, Tuple

from ._frames import CAN_EXTENDED_ID as EXTENDED_ID
from ._frames import CAN_REMOTE as REMOTE
from ._frames import CAN_TRANSMITTED as TRANSMITTED
from ._frames import CANFD_BRS, CANFD_EDL, CANFD_ESI, CANFD_LENGTHS
from ._records import record

LEGACY_EDL, LEGACY_BRS, LEGACY_ESI = 0x1000, 0x2000, 0x4000  # type 101 of some writers
DIRECTIONS = ("Rx", "Tx")
VLAN_TPID = 0x8100


class Kind(NamedTuple):
    types: Tuple[int, ...]
    columns: Tuple[Tuple[str, str, int], ...]
    written_as: Optional[int]  # the object type write_frames makes, None: not written


def _can_columns(data_bytes):
    return (("time_ns", "q", 1), ("channel", "H", 1), ("id", "I", 1), ("extended", "?", 1),
            ("remote", "?", 1), ("fd", "?", 1), ("brs", "?", 1), ("esi", "?", 1),
            ("direction", "B", 1), ("dlc", "B", 1), ("length", "B", 1),
            ("data", "B", data_bytes))


KINDS: Dict[str, Kind] = {
    "can": Kind((1, 86), _can_columns(8), 1),
    "canfd": Kind((1, 86, 100, 101), _can_columns(64), 100),
    "lin": Kind((11, 57), (("time_ns", "q", 1), ("channel", "H", 1), ("id", "B", 1),
                           ("direction", "B", 1), ("dlc", "B", 1), ("length", "B", 1),
                           ("checksum", "H", 1), ("data", "B", 8)), 11),
    "ethernet": Kind((71, 120, 121), (("time_ns", "q", 1), ("channel", "H", 1), ("direction", "B", 1),
                             ("source", "Q", 1), ("destination", "Q", 1), ("ethertype", "H", 1),
                             ("tpid", "H", 1), ("tci", "H", 1), ("length", "H", 1)), 71),
    "error": Kind((2, 73, 104), (("time_ns", "q", 1), ("channel", "H", 1), ("id", "I", 1),
                                 ("extended", "?", 1), ("ecc", "B", 1), ("position", "H", 1),
                                 ("dlc", "B", 1), ("length", "B", 1), ("data", "B", 64)), None),
}
PAYLOAD_KINDS = {"ethernet"}


def kind_named(kind: str) -> Kind:
    found = KINDS.get(kind)
    if found is None:
        raise ValueError(f"kind: {kind!r} is none of {', '.join(KINDS)}")
    return found


def _identifier(value, row):
    row["extended"] = bool(value & EXTENDED_ID)
    row["id"] = value & ~EXTENDED_ID


def _classic(fields, row):
    _identifier(fields["id"], row)
    row["direction"] = fields["flags"] & TRANSMITTED
    row["remote"] = bool(fields["flags"] & REMOTE)
    row["length"] = 0 if row["remote"] else min(fields["dlc"], 8)


def _can_fd(fields, row):
    _identifier(fields["id"], row)
    row["direction"] = fields["flags"] & TRANSMITTED
    row["fd"] = bool(fields["canFdFlags"] & CANFD_EDL)
    if row["fd"]:
        row["brs"] = bool(fields["canFdFlags"] & CANFD_BRS)
        row["esi"] = bool(fields["canFdFlags"] & CANFD_ESI)
        row["length"] = min(fields["validDataBytes"], 64)
    else:
        row["remote"] = bool(fields["flags"] & REMOTE)
        row["length"] = 0 if row["remote"] else min(fields["dlc"], 8)


def _can_fd64(fields, row):
    _identifier(fields["id"], row)
    row["direction"] = int(fields["dir"] != 0)
    flags, valid = fields["flags"], fields["validDataBytes"]
    # A payload longer than 8 bytes is an FD frame whatever the flags say.
    row["fd"] = bool(flags & (CANFD_EDL | LEGACY_EDL)) or valid > 8
    row["brs"] = row["fd"] and bool(flags & (CANFD_BRS | LEGACY_BRS))
    row["esi"] = row["fd"] and bool(flags & (CANFD_ESI | LEGACY_ESI))
    row["length"] = min(valid, 64 if row["fd"] else 8)


def _lin(fields, row, checksum):
    row.update(id=fields["id"], direction=int(fields["dir"] != 0), length=min(fields["dlc"], 8),
               checksum=fields[checksum])


def _mac_number(address):
    return int.from_bytes(address, "big")


def _ethernet(fields, row):
    row.update(direction=int(fields["dir"] != 0), source=_mac_number(fields["sourceAddress"]),
               destination=_mac_number(fields["destinationAddress"]), ethertype=fields["type"],
               tpid=fields["tpid"], tci=fields["tci"], payload=fields["payload"],
               length=len(fields["payload"]))


def _ethernet_raw(fields, row):
    """A frame as it went over the wire: addresses, an optional 802.1Q tag,
    the ethertype, the payload; a frame too short for its header is all
    payload."""
    frame = fields["frameData"]
    header = 0
    row.update(direction=int(fields["dir"] != 0), source=0, destination=0, ethertype=0, tpid=0,
               tci=0)
    if len(frame) >= 14:
        row.update(destination=_mac_number(frame[0:6]), source=_mac_number(frame[6:12]),
                   ethertype=int.from_bytes(frame[12:14], "big"))
        header = 14
        if row["ethertype"] == VLAN_TPID and len(frame) >= 18:
            row.update(tpid=VLAN_TPID, tci=int.from_bytes(frame[14:16], "big"),
                       ethertype=int.from_bytes(frame[16:18], "big"))
            header = 18
    row["payload"] = frame[header:]
    row["length"] = len(row["payload"])


def _error_ext(fields, row, valid_field, position_field, most):
    _identifier(fields["id"], row)
    row.update(ecc=fields["ecc"], position=fields[position_field],
               length=min(fields[valid_field], most))


_DECODERS = {
    1: _classic, 86: _classic, 100: _can_fd, 101: _can_fd64,
    11: lambda f, r: _lin(f, r, "crc"), 57: lambda f, r: _lin(f, r, "checksum"),
    71: _ethernet, 120: _ethernet_raw, 121: _ethernet_raw,
    2: lambda f, r: None,
    73: lambda f, r: _error_ext(f, r, "dlc", "position", 8),
    104: lambda f, r: _error_ext(f, r, "validDataBytes", "errorPosition", 64),
}


def decode(obj) -> Optional[dict]:
    """The row of an object of a frame type, None when its record cannot be
    decoded (an object header that is not the 32-byte one)."""
    fields = obj.fields
    if not fields:
        return None
    row = {"time_ns": obj.time_ns, "channel": fields["channel"], "dlc": fields.get("dlc", 0),
           "data": fields.get("data", b"")}
    _DECODERS[obj.type](fields, row)
    return row


class PythonFrameReader:
    """Reads frame tables as the column reader does, through the package's
    own iteration of a file's objects."""

    def __init__(self, reader, kind: str, channels: Optional[Sequence[int]],
                 ids: Optional[Sequence[int]], start_ns: int, stop_ns: Optional[int]):
        self._reader = reader
        self._kind = kind
        self._types = set(kind_named(kind).types)
        self._channels = None if channels is None else set(channels)
        self._ids = None if ids is None else set(ids)
        self._start, self._stop = start_ns, stop_ns
        self._objects = None
        self._ended = False

    def _begin(self):
        if self._start and not self._reader.seek_ns(self._start):
            return iter(())
        return iter(self._reader)

    def read(self, max_rows: int) -> Tuple[Dict[str, List], str]:
        """Up to max_rows rows, as lists by column name, and "more" or "end"."""
        names = [name for name, _, _ in kind_named(self._kind).columns]
        table: Dict[str, List] = {name: [] for name in names}
        if self._kind in PAYLOAD_KINDS:
            table["payload"] = []
        if self._ended:
            return table, "end"
        if self._objects is None:
            self._objects = self._begin()
        rows = 0
        while rows < max_rows:
            obj = next(self._objects, None)
            if obj is None:
                self._ended = True
                return table, "end"
            if obj.type not in self._types:
                continue
            row = decode(obj)
            if row is None:
                continue
            if self._stop is not None and row["time_ns"] >= self._stop:
                self._ended = True
                return table, "end"
            if (row["time_ns"] < self._start
                    or (self._channels is not None and row["channel"] not in self._channels)
                    or (self._ids is not None and row.get("id", 0) not in self._ids)):
                continue
            for name in table:
                table[name].append(row.get(name, 0))
            rows += 1
        return table, "more"


def _record_of(kind: str, row: dict):
    """The object write_frames makes of one row (the values checked)."""
    time_ns, channel = row["time_ns"], row["channel"]
    direction = row.get("direction", 0)
    data = bytes(row.get("data", b""))[:row.get("length", 0)]
    if kind in ("can", "canfd"):
        identifier = row["id"] | (EXTENDED_ID if row["extended"] else 0)
        flags = (TRANSMITTED if direction else 0) | (REMOTE if row["remote"] else 0)
        if kind == "can":
            return record(1, time_ns, channel=channel, flags=flags, dlc=row["dlc"],
                          id=identifier, data=data)
        fd_flags = ((CANFD_EDL if row["fd"] else 0) | (CANFD_BRS if row["brs"] else 0)
                    | (CANFD_ESI if row["esi"] else 0))
        return record(100, time_ns, channel=channel, flags=flags, dlc=row["dlc"], id=identifier,
                      canFdFlags=fd_flags, validDataBytes=row["length"], data=data)
    if kind == "lin":
        return record(11, time_ns, channel=channel, id=row["id"], dlc=row["dlc"], data=data,
                      crc=row["checksum"], dir=direction)
    return record(71, time_ns, channel=channel, dir=direction,
                  sourceAddress=row["source"].to_bytes(6, "big"),
                  destinationAddress=row["destination"].to_bytes(6, "big"),
                  type=row["ethertype"], tpid=row["tpid"], tci=row["tci"],
                  payload=row["payload"])


def write_rows(writer, kind: str, columns: dict, rows: int) -> int:
    """Writes rows from checked column arrays one object at a time."""
    names = [name for name, _, _ in kind_named(kind).columns]
    offsets = columns.get("payload_offsets")
    for i in range(rows):
        row = {name: columns[name][i].tolist() for name in names if name != "data"}
        if "data" in columns:
            row["data"] = columns["data"][i].tobytes()
        if offsets is not None:
            row["payload"] = columns["payload"][offsets[i]:offsets[i + 1]].tobytes()
        writer.write(_record_of(kind, row))
    return rows
