"""Read and write travik log files from Python, through libtravik.so.

    import travik
    with travik.open("drive.tlog") as log:
        for obj in log:
            print(obj.seconds, obj.type_name, obj.fields)

travik.create(path) writes a new file, travik.modify(path) changes the
comment attributes of an existing one, and travik.to_rows(path) yields one
dict per object for csv.DictWriter or pandas.
"""
from . import _frames
from ._records import Object, record, type_name
from ._rows import columns, to_rows
from ._session import (DamagedFileError, FileHeader, Modifier, Reader, Statistics, TravikError,
                       Writer)

__all__ = ["open", "create", "modify", "record", "to_rows", "columns", "type_name", "Object",
           "Reader", "Writer", "Modifier", "Statistics", "FileHeader", "TravikError",
           "DamagedFileError"]


def open(path):  # pylint: disable=redefined-builtin
    """Opens a log file for reading."""
    return Reader(path)


def create(path, level=6, application=None, start_time=None):
    """Creates (or empties) a log file for writing. level is the zlib level,
    0 to 9; application is (id, major, minor, build); start_time an aware
    datetime, now by default."""
    return Writer(path, level, application, start_time)


def modify(path):
    """Opens an existing log file to change its comment attributes."""
    return Modifier(path)


def _writing(make):
    def write_one(self, *args, **kwargs):
        self.write(make(*args, **kwargs))

    write_one.__name__ = make.__name__
    write_one.__doc__ = make.__doc__
    return write_one


for _helper in ("can", "can_fd", "lin", "ethernet", "environment_variable", "system_variable",
                "comment"):
    setattr(Writer, _helper, _writing(getattr(_frames, _helper)))
