"""Read and write travik log files from Python, through libtravik.so.

    import travik
    with travik.open("drive.tlog") as log:
        for obj in log:
            print(obj.seconds, obj.type_name, obj.fields)

travik.create(path) writes a new file, travik.modify(path) changes the
comment attributes of an existing one, travik.to_rows(path) yields one
dict per object for csv.DictWriter, and travik.read_frames(path) gives the
frames of a bus family as a pandas DataFrame (Reader.frames as numpy
arrays). travik.dask reads many files into a dask DataFrame, travik.plot
draws bus load and message rates. numpy, pandas, dask, distributed and
matplotlib are needed only by the functions that use them.
"""
import datetime
import os
from typing import Any, Optional, Tuple, Union

from . import _frames
from ._kinds import DIRECTIONS, KINDS
from ._library import VERSION as __version__
from ._records import Object, record, type_name
from ._rows import columns, to_rows
from ._session import (DamagedFileError, FileHeader, Modifier, Reader, Statistics, TravikError,
                       Writer)

__all__ = ["open", "create", "modify", "record", "to_rows", "columns", "read_frames",
           "type_name", "Object", "Reader", "Writer", "Modifier", "Statistics", "FileHeader",
           "TravikError", "DamagedFileError", "DIRECTIONS", "KINDS", "__version__"]

Path = Union[str, "os.PathLike[str]"]


def open(path: Path) -> Reader:  # pylint: disable=redefined-builtin
    """Opens a log file for reading."""
    return Reader(path)


def create(path: Path, level: int = 6, application: Optional[Tuple[int, ...]] = None,
           start_time: Optional[datetime.datetime] = None) -> Writer:
    """Creates (or empties) a log file for writing. level is the zlib level,
    0 to 9; application is (id, major, minor, build); start_time an aware
    datetime, now by default."""
    return Writer(path, level, application, start_time)


def modify(path: Path) -> Modifier:
    """Opens an existing log file to change its comment attributes."""
    return Modifier(path)


def read_frames(path: Path, kind: str = "can", channels=None, ids=None, start=None, stop=None,
                index: Optional[str] = None, chunksize: Optional[int] = None) -> Any:
    """The frames of a bus family of a log file as a pandas DataFrame, or an
    iterator of DataFrames of at most chunksize rows: Reader.to_pandas in
    one call."""
    reader = Reader(path)
    if not chunksize:
        with reader:
            return reader.to_pandas(kind, channels, ids, start, stop, index)

    def chunks():
        with reader:
            yield from reader.to_pandas(kind, channels, ids, start, stop, index, chunksize)
    return chunks()


def _writing(make):
    def write_one(self, *args, **kwargs):
        self.write(make(*args, **kwargs))

    write_one.__name__ = make.__name__
    write_one.__doc__ = make.__doc__
    return write_one


for _helper in ("can", "can_fd", "lin", "ethernet", "environment_variable", "system_variable",
                "comment"):
    setattr(Writer, _helper, _writing(getattr(_frames, _helper)))
