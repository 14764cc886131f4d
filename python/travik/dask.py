"""Many log files as one dask DataFrame, for a fleet's recordings.

    import travik.dask
    frames = travik.dask.read_frames("fleet/*.tlog", kind="can")
    frames.groupby("channel").size().compute()

Each file is one partition, or, when it holds more objects than
rows_per_partition, one partition per time slice, read through the file's
index by the time seek. When every file carries its measurement start the
rows are indexed by absolute time (datetime64[ns, UTC]) and, where the files
do not overlap in time, the divisions are known. It runs with dask's local
scheduler by default, and unchanged on a dask.distributed cluster when a
Client is active.
"""
import datetime
import glob
import math
import os
from typing import Any, Iterable, List, NamedTuple, Optional, Union

from . import _tables
from ._kinds import PAYLOAD_KINDS, kind_named
from ._optional import need
from ._session import Reader

# Divisions are taken from the header's time of the last object, which is
# kept to the millisecond.
LAST_TIME_MARGIN_NS = 1000000


class Partition(NamedTuple):
    """What one partition reads: a file, a selection and a time range."""
    path: str
    kind: str
    channels: Optional[List[int]]
    ids: Optional[List[int]]
    start_ns: int
    stop_ns: Optional[int]
    index: Optional[str]


def _paths(paths_or_glob: Union[str, "os.PathLike[str]", Iterable[Any]]) -> List[str]:
    patterns = ([paths_or_glob] if isinstance(paths_or_glob, (str, os.PathLike))
                else list(paths_or_glob))
    found = []
    for pattern in map(os.fspath, patterns):
        matches = sorted(glob.glob(pattern)) if glob.has_magic(pattern) else [pattern]
        if not matches or not all(os.path.exists(path) for path in matches):
            raise FileNotFoundError(f"no log file matches {pattern}")
        found += matches
    if not found:
        raise FileNotFoundError("no log files given")
    return found


def _read_partition(part: Partition):
    with Reader(part.path) as reader:
        selection = _tables.Selection(reader, part.kind, part.channels, part.ids, None, None,
                                       part.start_ns, part.stop_ns)
        table = next(_tables.tables(reader, selection))
        return _tables.data_frame(table, part.kind, part.index,
                                  _tables.start_ns(reader.header.start_time), part.path)


def _meta(kind: str, index: Optional[str]):
    np = need("numpy", "travik.dask")
    empty = {name: np.zeros((0, width) if width > 1 else 0, dtype=code)
             for name, code, width in kind_named(kind).columns}
    if kind in PAYLOAD_KINDS:
        empty["payload_offsets"] = np.zeros(1, dtype="i8")
        empty["payload"] = np.zeros(0, dtype="u1")
    return _tables.data_frame(empty, kind, index, 0, "")


def _slices(first: int, last: Optional[int], parts: int):
    """parts time ranges [a, b) covering [first, last); the last is open."""
    if last is None or parts <= 1 or last <= first:
        return [(first, None)]
    step = (last - first) / parts
    bounds = [first + round(step * i) for i in range(parts)]
    return list(zip(bounds, bounds[1:] + [None]))


def read_frames(paths_or_glob, kind: str = "can", channels=None, ids=None, start=None,
                stop=None, index: Optional[str] = "auto", rows_per_partition: int = 2000000):
    """A dask DataFrame of the frames of a bus family in many log files,
    with the columns and dtypes of Reader.to_pandas. paths_or_glob: a path,
    a glob pattern, or a list of them. index: "absolute" (absolute times),
    None (each partition numbered from 0), or "auto": absolute when every
    file carries its start time."""
    dd = need("dask.dataframe", "travik.dask")
    pd = need("pandas", "travik.dask")
    kind_named(kind)
    if rows_per_partition < 1:
        raise ValueError("rows_per_partition: at least 1")
    parts, ranges = [], []
    headers = []
    for path in _paths(paths_or_glob):
        with Reader(path) as reader:
            headers.append((path, reader.header))
    if index == "auto":
        index = "absolute" if all(h.start_time for _, h in headers) else None
    for path, header in headers:
        begin = header.start_time
        first = _tables.time_ns(start, "start", begin) or 0
        stop_ns = _tables.time_ns(stop, "stop", begin)
        last = None
        if begin is not None and header.last_object_time is not None:
            last = (header.last_object_time - begin) // datetime.timedelta(microseconds=1) * 1000
            last += LAST_TIME_MARGIN_NS
        end = stop_ns if stop_ns is not None else last
        count = math.ceil(header.object_count / rows_per_partition)
        for slice_start, slice_stop in _slices(first, end, count):
            slice_stop = stop_ns if slice_stop is None else slice_stop
            parts.append(Partition(path, kind, _tables.number_set(channels, "channels"),
                                   _tables.number_set(ids, "ids"), slice_start, slice_stop,
                                   index))
            base = _tables.start_ns(begin)
            upper = slice_stop if slice_stop is not None else end
            ranges.append(None if base is None or upper is None
                          else (base + slice_start, base + upper))
    divisions = None
    if index == "absolute" and all(ranges):
        order = sorted(range(len(parts)), key=lambda i: ranges[i])
        parts = [parts[i] for i in order]
        ranges = [ranges[i] for i in order]
        apart = all(ranges[i][1] <= ranges[i + 1][0] and ranges[i][0] < ranges[i + 1][0]
                    for i in range(len(ranges) - 1))
        if apart:
            divisions = [pd.Timestamp(low, tz="UTC") for low, _ in ranges]
            divisions.append(pd.Timestamp(ranges[-1][1], tz="UTC"))
    return dd.from_map(_read_partition, parts, meta=_meta(kind, index), divisions=divisions,
                       label="travik-read-frames", enforce_metadata=False)
