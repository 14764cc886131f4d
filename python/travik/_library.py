"""Finds libtravik.so and declares the functions the package calls.

The library is looked for, in this order: the file that TRAVIK_LIBRARY names;
a libtravik.so* beside the package; the library of the install the package
belongs to (written at install time into _installed.py), or in a source tree
the release build's; the loader's own search path.

The column reader travik._columns, an extension module that links the
library, is taken from beside the package (an install) or from beside the
library (a build), and only when it is bound to the library loaded here.
"""
import ctypes
import ctypes.util
import glob
import importlib
import os
import re
import sys

from ctypes import (CFUNCTYPE, POINTER, c_char_p, c_float, c_int, c_size_t, c_uint8, c_uint16,
                    c_uint32, c_uint64, c_void_p, c_wchar_p)

INVALID_HANDLE = ctypes.c_void_p(-1).value

SeekCallback = CFUNCTYPE(c_int, c_void_p, c_float)
MetadataCallback = CFUNCTYPE(c_int, POINTER(ctypes.c_char), c_uint32, c_uint8, c_void_p)

_SIGNATURES = {
    "TRCreateFile": (c_void_p, [c_char_p, c_uint32]),
    "TRCloseHandle": (c_int, [c_void_p]),
    "TRSetApplication": (c_int, [c_void_p, c_uint8, c_uint8, c_uint8, c_uint8]),
    "TRSetWriteOptions": (c_int, [c_void_p, c_uint32, c_uint32]),
    "TRSetMeasurementStartTime": (c_int, [c_void_p, c_void_p]),
    "TRGetFileStatistics": (c_int, [c_void_p, c_void_p]),
    "TRWriteObject": (c_int, [c_void_p, c_void_p]),
    "TRPeekObject": (c_int, [c_void_p, c_void_p]),
    "TRReadObjectSecure": (c_int, [c_void_p, c_void_p, c_size_t]),
    "TRFreeObject": (c_int, [c_void_p, c_void_p]),
    "TRSeekTime": (c_int, [c_void_p, c_uint64, c_void_p, SeekCallback, c_uint16]),
    "TRSetCommentAttributeString": (c_int, [c_void_p, c_wchar_p, c_wchar_p]),
    "TRGetNumCommentAttributes": (c_int, [c_void_p, POINTER(c_uint32)]),
    "TRGetCommentAttributeName": (c_int, [c_void_p, c_uint32, c_void_p, POINTER(c_uint32)]),
    "TRGetCommentAttributeString": (c_int, [c_void_p, c_wchar_p, c_void_p, POINTER(c_uint32)]),
    "TRWriteMetadata": (c_int, [c_void_p, c_char_p, c_uint32, c_uint8]),
    "TREnumMetadata": (c_int, [c_void_p, MetadataCallback, c_void_p]),
}


def _candidates():
    named = os.environ.get("TRAVIK_LIBRARY")
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    yield from sorted(glob.glob(os.path.join(here, "libtravik.so*")))
    try:
        from . import _installed
        yield os.path.join(here, _installed.LIBRARY)
    except ImportError:
        # Not installed: the package of a source tree uses that tree's build.
        yield os.path.join(here, "..", "..", "build", "release", "libtravik.so")
    yield ctypes.util.find_library("travik") or "libtravik.so"


def _load():
    tried = []
    for candidate in _candidates():
        try:
            library = ctypes.CDLL(candidate)
        except OSError as error:
            tried.append(f"{candidate} ({error})")
            continue
        for name, (result, arguments) in _SIGNATURES.items():
            function = getattr(library, name)
            function.restype = result
            function.argtypes = arguments
        return library
    raise ImportError("travik: cannot load libtravik.so; set TRAVIK_LIBRARY to its path. Tried: "
                      + "; ".join(tried))


lib = _load()


def unchecked(name):
    """A second binding of a function, without argument conversion, for the
    read loop: every argument must already be a ctypes object."""
    function = lib[name]
    function.restype = c_int
    return function


class _LoadedObject(ctypes.Structure):
    _fields_ = [("dli_fname", c_char_p), ("dli_fbase", c_void_p), ("dli_sname", c_char_p),
                ("dli_saddr", c_void_p)]


def _library_file():
    """The file the loader mapped for the library, its links resolved."""
    where = _LoadedObject()
    address = ctypes.cast(lib.TRCreateFile, c_void_p)
    if not ctypes.CDLL(None).dladdr(address, ctypes.byref(where)) or not where.dli_fname:
        return None
    return os.path.realpath(os.fsdecode(where.dli_fname))


def _library_version():
    # The shared object carries the project version in its file name
    # (libtravik.so.MAJOR.MINOR.PATCH), the one place it is set.
    found = re.search(r"\.so\.(\d+\.\d+\.\d+)$", _library_file() or "")
    return found.group(1) if found else "unknown"


VERSION = _library_version()


def _load_columns():
    # The column reader lies beside the package where it is installed and
    # beside the library in a build tree. It is taken only where it was built
    # against the library loaded here; otherwise the package reads in Python.
    package = sys.modules[__package__]
    name = __package__ + "._columns"
    places = [os.path.dirname(os.path.abspath(__file__))]
    library_file = _library_file()
    if library_file:
        places.append(os.path.dirname(library_file))
    searched = package.__path__
    for place in places:
        package.__path__ = [place]
        try:
            module = importlib.import_module(name)
        except ImportError:
            continue  # none here, or built for another interpreter
        finally:
            package.__path__ = searched
        if module.interface_address() == ctypes.cast(lib.TRCreateFile, c_void_p).value:
            return module
        del sys.modules[name]
        del package._columns
    return None


columns = _load_columns()
