// travik._columns: frame tables read and written below Python.
//
// A read fills typed columns in C++ with the interpreter lock released and
// hands each column's memory to Python as a Buffer (a writable object of the
// buffer protocol that numpy wraps without a copy), so no Python object is
// made per frame. The module uses only the public interface of libtravik.so.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "FrameReader.h"
#include "FrameWriter.h"
#include "travik.h"

namespace travik_columns {
namespace {

// ---------------------------------------------------------------- Buffer

struct BufferObject {
    // Has to come first, because the functions below cast between PyObject and BufferObject
    // pointers.
    PyObject_HEAD
    uint8_t* data;
    // In bytes, over all rows and the full width.
    Py_ssize_t length;
    Py_ssize_t itemSize;
    int ndim;
    // The second entry of shape and strides matters only for columns wider than one element.
    Py_ssize_t shape[2];
    Py_ssize_t strides[2];
    char format[2];
};

// Set when the module is initialised and kept as an owned reference; MakeBuffer allocates its
// objects from it.
PyObject* gBufferType = nullptr;

// Describes the column's memory to a consumer. Shape, strides and format are lent from the object
// itself, not copied, so the object must outlive the view.
int BufferGet(PyObject* self, Py_buffer* view, int flags) {
    auto* buffer = reinterpret_cast<BufferObject*>(self);
    view->obj = self;
    // This reference keeps the memory alive while the view exists; PyBuffer_Release drops it.
    Py_INCREF(self);
    view->buf = buffer->data;
    view->len = buffer->length;
    view->readonly = 0;
    view->itemsize = buffer->itemSize;
    view->format = (flags & PyBUF_FORMAT) ? buffer->format : nullptr;
    // PyBUF_STRIDES contains the PyBUF_ND bit, so the whole mask is compared: a request for
    // PyBUF_ND alone gets a shape but null strides.
    const bool shaped = (flags & PyBUF_ND) == PyBUF_ND;
    view->ndim = shaped ? buffer->ndim : 1;
    view->shape = shaped ? buffer->shape : nullptr;
    view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? buffer->strides : nullptr;
    view->suboffsets = nullptr;
    view->internal = nullptr;
    return 0;
}

// Has nothing to free, since the view holds only pointers into the object and PyBuffer_Release
// itself drops the reference.
void BufferRelease(PyObject*, Py_buffer*) {}

// An instance of a heap type owns a reference to its type. The type is fetched before the object's
// memory goes and released last, because tp_free is called through it.
void BufferFree(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    std::free(reinterpret_cast<BufferObject*>(self)->data);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot gBufferSlots[] = {
    {Py_bf_getbuffer, reinterpret_cast<void*>(BufferGet)},
    {Py_bf_releasebuffer, reinterpret_cast<void*>(BufferRelease)},
    {Py_tp_dealloc, reinterpret_cast<void*>(BufferFree)},
    {Py_tp_doc, const_cast<char*>("The memory of one column of a frame table.")},
    {0, nullptr}};

PyType_Spec gBufferSpec = {"travik._columns.Buffer", sizeof(BufferObject), 0, Py_TPFLAGS_DEFAULT,
                           gBufferSlots};

// A Buffer that takes over `data` (freed with std::free).
PyObject* MakeBuffer(uint8_t* data, const Column& column, size_t count) {
    // Null data is turned into a MemoryError here, so callers can pass on the result of an
    // allocation unchecked.
    if (data == nullptr) return PyErr_NoMemory();
    auto* type = reinterpret_cast<PyTypeObject*>(gBufferType);
    auto* buffer = reinterpret_cast<BufferObject*>(type->tp_alloc(type, 0));
    if (buffer == nullptr) {
        // The data belongs to this function from the call on, so it is freed on failure as well
        // and the caller must not free it.
        std::free(data);
        return nullptr;
    }
    const auto itemSize = static_cast<Py_ssize_t>(SizeOf(column.element()));
    const auto width = static_cast<Py_ssize_t>(column.width());
    buffer->data = data;
    buffer->itemSize = itemSize;
    // For 100 rows of 64 one-byte elements the length is 6400, the shape (100, 64) and the strides
    // (64, 1); 100 single 8-byte elements give length 800, shape (100) and stride 8.
    buffer->length = static_cast<Py_ssize_t>(count) * width * itemSize;
    buffer->ndim = width > 1 ? 2 : 1;
    buffer->shape[0] = static_cast<Py_ssize_t>(count);
    buffer->shape[1] = width;
    buffer->strides[0] = width * itemSize;
    buffer->strides[1] = itemSize;
    // The numeric value of the element type is itself the format character that consumers see.
    buffer->format[0] = static_cast<char>(column.element());
    buffer->format[1] = '\0';
    return reinterpret_cast<PyObject*>(buffer);
}

// ---------------------------------------------------------------- reading

const char kReaderCapsule[] = "travik._columns.reader";

// What a reader capsule owns. The busy flag is read and changed only with the interpreter lock
// held, so it needs no atomic.
struct ReaderState {
    Kind kind;
    FrameReader reader;
    size_t expectedRows;
    bool busy = false;
};

// Runs when Python drops the capsule. Destroying the reader ends its feed thread and then closes
// the session, so a reader that was never closed explicitly is cleaned up too.
void FreeReader(PyObject* capsule) {
    delete static_cast<ReaderState*>(PyCapsule_GetPointer(capsule, kReaderCapsule));
}

// For an object that is not a capsule of this name the result is null with a Python exception set,
// so callers only return null.
ReaderState* ReaderOf(PyObject* capsule) {
    return static_cast<ReaderState*>(PyCapsule_GetPointer(capsule, kReaderCapsule));
}

bool KindOf(const char* name, Kind& kind) {
    if (KindNamed(name, kind)) return true;
    PyErr_Format(PyExc_ValueError, "no frame kind %s", name);
    return false;
}

// None, or a sorted list of the numbers of an iterable.
bool NumberSet(PyObject* values, std::optional<std::vector<uint32_t>>& set) {
    // None leaves the set absent, which means no filtering, whereas an empty iterable gives an
    // empty set that no frame passes.
    if (values == Py_None) return true;
    PyObject* sequence = PySequence_Fast(values, "channels and ids are iterables of int");
    if (sequence == nullptr) return false;
    std::vector<uint32_t> numbers;
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
    for (Py_ssize_t i = 0; i < count; ++i) {
        const unsigned long value = PyLong_AsUnsignedLong(PySequence_Fast_GET_ITEM(sequence, i));
        // The error indicator has to be asked because a failed conversion returns a value that
        // could also be a number. The comparison catches numbers such as 4294967296, which fit a
        // 64-bit unsigned long but not uint32_t.
        if (PyErr_Occurred() || value > UINT32_MAX) {
            Py_DECREF(sequence);
            // An exception already set by the conversion is kept; only the range test needs one of
            // its own.
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_OverflowError, "a number above 2**32-1");
            return false;
        }
        numbers.push_back(static_cast<uint32_t>(value));
    }
    Py_DECREF(sequence);
    // The reader looks values up by binary search, so the order is required; duplicates do no
    // harm.
    std::sort(numbers.begin(), numbers.end());
    set = std::move(numbers);
    return true;
}

PyObject* Open(PyObject*, PyObject* args) {
    PyObject* pathBytes;
    const char* kindName;
    PyObject* channels;
    PyObject* ids;
    unsigned long long startNs;
    PyObject* stop;
    Py_ssize_t expectedRows;
    if (!PyArg_ParseTuple(args, "O&sOOKOn:open", PyUnicode_FSConverter, &pathBytes, &kindName,
                          &channels, &ids, &startNs, &stop, &expectedRows))
        return nullptr;
    // Copied so that the bytes object, a new reference from the converter, can be released at once
    // and the path used without the interpreter lock.
    const std::string path = PyBytes_AS_STRING(pathBytes);
    Py_DECREF(pathBytes);
    Kind kind;
    FrameFilter filter;
    filter.startNs = startNs;
    if (!KindOf(kindName, kind) || !NumberSet(channels, filter.channels) ||
        !NumberSet(ids, filter.ids))
        return nullptr;
    // Taken as an object so that None can stand for no stop time, which leaves 0 usable as a real
    // one.
    if (stop != Py_None) {
        filter.stopNs = PyLong_AsUnsignedLongLong(stop);
        if (PyErr_Occurred()) return nullptr;
    }
    auto* state = new (std::nothrow)
        ReaderState{kind, FrameReader(kind, std::move(filter)),
                    static_cast<size_t>(std::max<Py_ssize_t>(expectedRows, 1))};
    if (state == nullptr) return PyErr_NoMemory();
    bool opened;
    // No other thread can reach the state yet, as its capsule does not exist, so the busy flag is
    // not needed here.
    Py_BEGIN_ALLOW_THREADS
    opened = state->reader.Open(path);
    Py_END_ALLOW_THREADS
    if (!opened) {
        delete state;
        return PyErr_Format(PyExc_OSError, "cannot open %s for reading", path.c_str());
    }
    PyObject* capsule = PyCapsule_New(state, kReaderCapsule, FreeReader);
    // The destructor runs only for a capsule that was made, so the state is deleted by hand when
    // making it fails.
    if (capsule == nullptr) delete state;
    return capsule;
}

// Moves the table's memory into a new dict of Buffers keyed by column name; the table's columns
// must not be used afterwards.
PyObject* ColumnsOfTable(FrameTable& table) {
    PyObject* columns = PyDict_New();
    if (columns == nullptr) return nullptr;
    for (size_t i = 0; i < table.columns().size(); ++i) {
        Column& column = table.columns()[i];
        const size_t count = table.CountOf(i);
        // Release hands the memory over and MakeBuffer takes it in, so no step between them has to
        // free it.
        PyObject* buffer = MakeBuffer(column.Release(count), column, count);
        if (buffer == nullptr || PyDict_SetItemString(columns, column.name().c_str(), buffer) < 0) {
            Py_XDECREF(buffer);
            Py_DECREF(columns);
            return nullptr;
        }
        // The dict holds its own reference, so the local one is dropped on success just as on
        // failure.
        Py_DECREF(buffer);
    }
    return columns;
}

PyObject* Read(PyObject*, PyObject* args) {
    PyObject* capsule;
    Py_ssize_t maxRows;
    if (!PyArg_ParseTuple(args, "On:read", &capsule, &maxRows)) return nullptr;
    ReaderState* state = ReaderOf(capsule);
    if (state == nullptr) return nullptr;
    // The interpreter lock is released while reading, so a second thread can get here with the
    // same reader; it is turned away rather than made to wait.
    if (state->busy) {
        PyErr_SetString(PyExc_RuntimeError, "the frame reader is in use by another thread");
        return nullptr;
    }
    // A negative count is taken as 0, which reads no frames.
    const auto limit = static_cast<size_t>(std::max<Py_ssize_t>(maxRows, 0));
    // Room is made for no more rows than can come: with a limit of 500 and 10000 expected, the
    // table starts at 500.
    FrameTable table(state->kind, std::min(limit, state->expectedRows));
    ReadResult result;
    state->busy = true;
    Py_BEGIN_ALLOW_THREADS
    result = state->reader.Read(limit, table);
    Py_END_ALLOW_THREADS
    state->busy = false;
    // The rows gathered by this call are dropped with the table. A damaged object, in contrast,
    // still returns the rows read before it.
    if (result == ReadResult::NoMemory) return PyErr_NoMemory();
    PyObject* columns = ColumnsOfTable(table);
    if (columns == nullptr) return nullptr;
    const char* status = result == ReadResult::More ? "more"
                         : result == ReadResult::End ? "end"
                                                     : "damaged";
    // The N format passes the reference to the dict on to the tuple, so it is not released here.
    return Py_BuildValue("NsII", columns, status, state->reader.objectsRead(),
                         state->reader.damagedType());
}

PyObject* Close(PyObject*, PyObject* args) {
    PyObject* capsule;
    if (!PyArg_ParseTuple(args, "O:close", &capsule)) return nullptr;
    ReaderState* state = ReaderOf(capsule);
    if (state == nullptr) return nullptr;
    // While another thread reads, the session stays open and the call still returns None; a later
    // close or the end of the capsule closes it. Otherwise this waits for the feed thread, which
    // needs no interpreter lock to finish.
    if (!state->busy) state->reader.Close();
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------- writing

// A C-contiguous buffer of exactly `bytes` bytes from columns[name].
bool ColumnBuffer(PyObject* columns, const char* name, size_t bytes, Py_buffer& view) {
    // A borrowed reference, so no path releases it.
    PyObject* value = PyDict_GetItemString(columns, name);
    if (value == nullptr) {
        PyErr_Format(PyExc_KeyError, "no column %s", name);
        return false;
    }
    if (PyObject_GetBuffer(value, &view, PyBUF_C_CONTIGUOUS) < 0) return false;
    if (static_cast<size_t>(view.len) != bytes) {
        // On every false return the view holds no buffer, so the caller may drop it without
        // releasing it.
        PyBuffer_Release(&view);
        PyErr_Format(PyExc_ValueError, "column %s holds %zd bytes, not %zu", name, view.len, bytes);
        return false;
    }
    return true;
}

PyObject* Write(PyObject*, PyObject* args) {
    unsigned long long handle;
    const char* kindName;
    PyObject* columns;
    Py_ssize_t rows;
    if (!PyArg_ParseTuple(args, "KsO!n:write", &handle, &kindName, &PyDict_Type, &columns, &rows))
        return nullptr;
    Kind kind;
    if (!KindOf(kindName, kind)) return nullptr;
    // The kind is checked before any buffer is taken, so nothing has to be released on this path.
    if (!Writable(kind) || rows < 0) {
        PyErr_Format(PyExc_ValueError, "frames of kind %s are not written from arrays", kindName);
        return nullptr;
    }
    const auto count = static_cast<size_t>(rows);
    std::vector<Py_buffer> views;
    // Needs the interpreter lock, and expects each entry of views to hold a buffer that was really
    // obtained.
    auto releaseAll = [&views] {
        for (Py_buffer& view : views) PyBuffer_Release(&view);
    };
    ColumnArrays arrays;
    for (const ColumnLayout& column : ColumnsOf(kind)) {
        // The entry is added first so that the view is filled in place; on failure it is removed
        // again before the others are released.
        views.emplace_back();
        // Ten rows of 64 one-byte elements have to be exactly 640 bytes.
        if (!ColumnBuffer(columns, column.name, count * column.width * SizeOf(column.element),
                          views.back())) {
            views.pop_back();
            releaseAll();
            return nullptr;
        }
        arrays.columns.push_back(static_cast<const uint8_t*>(views.back().buf));
    }
    if (HasPayload(kind)) {
        views.emplace_back();
        // One offset more than rows, since each row needs its start and its end: ten rows take 11
        // offsets, or 88 bytes.
        if (!ColumnBuffer(columns, "payload_offsets", (count + 1) * sizeof(int64_t),
                          views.back())) {
            views.pop_back();
            releaseAll();
            return nullptr;
        }
        arrays.payloadOffsets = static_cast<const int64_t*>(views.back().buf);
        PyObject* payload = PyDict_GetItemString(columns, "payload");
        views.emplace_back();
        if (payload == nullptr || PyObject_GetBuffer(payload, &views.back(), PyBUF_C_CONTIGUOUS) < 0) {
            views.pop_back();
            releaseAll();
            // A missing key sets no exception, while a failed buffer request has set its own,
            // which is kept.
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_KeyError, "no column payload");
            return nullptr;
        }
        arrays.payload = static_cast<const uint8_t*>(views.back().buf);
    }
    size_t written;
    // The views held above keep the column memory alive while other Python threads run.
    Py_BEGIN_ALLOW_THREADS
    written = WriteFrames(reinterpret_cast<void*>(static_cast<uintptr_t>(handle)), kind, arrays,
                          count);
    Py_END_ALLOW_THREADS
    releaseAll();
    return PyLong_FromSize_t(written);
}

// The address of TRCreateFile as this module sees it: the package uses the
// module only when it is bound to the library that ctypes loaded.
PyObject* InterfaceAddress(PyObject*, PyObject*) {
    return PyLong_FromVoidPtr(reinterpret_cast<void*>(&TRCreateFile));
}

PyMethodDef gMethods[] = {
    {"open", Open, METH_VARARGS,
     "open(path, kind, channels, ids, start_ns, stop_ns, expected_rows) -> reader"},
    {"read", Read, METH_VARARGS,
     "read(reader, max_rows) -> (columns, status, objects_read, damaged_type)"},
    {"close", Close, METH_VARARGS, "close(reader): ends the reader's session"},
    {"write", Write, METH_VARARGS, "write(handle, kind, columns, rows) -> rows written"},
    {"interface_address", InterfaceAddress, METH_NOARGS, "the address of TRCreateFile"},
    {nullptr, nullptr, 0, nullptr}};

// The size of -1 says that the module keeps its state in globals, here the Buffer type.
PyModuleDef gModule = {PyModuleDef_HEAD_INIT, "_columns", "Frame tables below Python.", -1,
                       gMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace travik_columns

PyMODINIT_FUNC PyInit__columns() {
    using namespace travik_columns;
    PyObject* module = PyModule_Create(&gModule);
    if (module == nullptr) return nullptr;
    gBufferType = PyType_FromSpec(&gBufferSpec);
    if (gBufferType == nullptr) {
        Py_DECREF(module);
        return nullptr;
    }
    // PyModule_AddObject takes over one reference when it succeeds; this extra one keeps the
    // global pointer valid even if the module's attribute is removed.
    Py_INCREF(gBufferType);
    if (PyModule_AddObject(module, "Buffer", gBufferType) < 0) {
        Py_DECREF(gBufferType);
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
