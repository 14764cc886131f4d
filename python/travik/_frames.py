"""Objects of the common kinds, made from what an analyst has at hand.

Times are nanoseconds since the start of the measurement; channels count
from 1."""
from typing import Optional, Union

from ._records import Object, record

Data = Union[bytes, bytearray, memoryview]

CAN_TRANSMITTED = 0x01
CAN_REMOTE = 0x80
CAN_EXTENDED_ID = 0x80000000
CANFD_EDL, CANFD_BRS, CANFD_ESI = 0x1, 0x2, 0x4
CANFD_LENGTHS = (0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64)
ENVIRONMENT_TYPES = {int: 6, float: 7, str: 8, bytes: 9}  # integer, double, string, data


def _can_id(can_id, extended):
    limit = 0x1FFFFFFF if extended else 0x7FF
    if not 0 <= can_id <= limit:
        raise ValueError(f"id: {can_id:#x} is out of range 0 to {limit:#x}")
    return can_id | (CAN_EXTENDED_ID if extended else 0)


def can(time_ns: int, channel: int, can_id: int, data: Data = b"", *, extended: bool = False,
        tx: bool = False, remote: bool = False, dlc: Optional[int] = None) -> Object:
    """A CAN frame (type 1); a remote frame states its dlc."""
    data = bytes(data)
    if len(data) > 8:
        raise ValueError(f"data: {len(data)} bytes, more than the 8 a CAN frame carries")
    flags = (CAN_TRANSMITTED if tx else 0) | (CAN_REMOTE if remote else 0)
    return record(1, time_ns, channel=channel, flags=flags, dlc=len(data) if dlc is None else dlc,
                  id=_can_id(can_id, extended), data=data)


def can_fd(time_ns: int, channel: int, can_id: int, data: Data = b"", *, extended: bool = False,
           tx: bool = False, brs: bool = True, esi: bool = False) -> Object:
    """A CAN FD frame (type 100); data shorter than a length the frame can
    carry is padded with zeros to the next one."""
    data = bytes(data)
    dlc = next((code for code, length in enumerate(CANFD_LENGTHS) if length >= len(data)), None)
    if dlc is None:
        raise ValueError(f"data: {len(data)} bytes, more than the 64 a CAN FD frame carries")
    data = data.ljust(CANFD_LENGTHS[dlc], b"\0")
    fd_flags = CANFD_EDL | (CANFD_BRS if brs else 0) | (CANFD_ESI if esi else 0)
    return record(100, time_ns, channel=channel, flags=CAN_TRANSMITTED if tx else 0, dlc=dlc,
                  id=_can_id(can_id, extended), canFdFlags=fd_flags, validDataBytes=len(data),
                  data=data)


def lin(time_ns: int, channel: int, lin_id: int, data: Data = b"", *, tx: bool = False,
        crc: int = 0) -> Object:
    """A LIN frame (type 11)."""
    data = bytes(data)
    if not 0 <= lin_id <= 63:
        raise ValueError(f"id: {lin_id} is out of range 0 to 63")
    if len(data) > 8:
        raise ValueError(f"data: {len(data)} bytes, more than the 8 a LIN frame carries")
    return record(11, time_ns, channel=channel, id=lin_id, dlc=len(data), data=data, crc=crc,
                  dir=1 if tx else 0)


def _mac(address):
    if isinstance(address, str):
        address = bytes.fromhex(address.replace(":", "").replace("-", ""))
    address = bytes(address)
    if len(address) != 6:
        raise ValueError(f"a MAC address has 6 bytes, not {len(address)}")
    return address


def ethernet(time_ns: int, channel: int, source: Union[str, Data], destination: Union[str, Data],
             ethertype: int, payload: Data = b"", *, tx: bool = False, tpid: int = 0,
             tci: int = 0) -> Object:
    """An Ethernet frame (type 71); addresses as 6 bytes or "02:00:00:00:00:01"."""
    return record(71, time_ns, channel=channel, sourceAddress=_mac(source),
                  destinationAddress=_mac(destination), dir=1 if tx else 0, type=ethertype,
                  tpid=tpid, tci=tci, payload=bytes(payload))


def environment_variable(time_ns: int, name: str, value: Union[int, float, str, bytes], *,
                         variable_type: Optional[int] = None) -> Object:
    """An environment variable (types 6 to 9). The type follows the value:
    int 6, float 7 and str 8 (stored as text), bytes 9; variable_type overrides."""
    kind = variable_type or ENVIRONMENT_TYPES.get(type(value))
    if kind not in (6, 7, 8, 9):
        raise TypeError("an environment variable holds int, float, str or bytes")
    data = value if isinstance(value, bytes) else str(value)
    return record(kind, time_ns, name=name, data=data)


def system_variable(time_ns: int, name: str, value: Union[str, bytes], *, variable_type: int = 0,
                    representation: int = 0) -> Object:
    """A system variable (type 72) with its value as text or bytes."""
    data = value if isinstance(value, bytes) else str(value)
    return record(72, time_ns, type=variable_type, representation=representation, name=name,
                  data=data)


def comment(time_ns: int, text: str, *, commented_type: int = 0) -> Object:
    """A text comment in the stream of objects (type 92)."""
    return record(92, time_ns, commentedEventType=commented_type, text=text)
