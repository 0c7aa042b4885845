// The Python module's saving: frames already in NumPy to a file, and a series recorded as it is grabbed.
#include "frame_saving.h"

#include <string>
#include <vector>

#include "frame_fields.h"
#include "frame_file.h"
#include "run_ends.h"

namespace py = pybind11;

namespace {

// A refusal as the package raises it: kind is its end's name in the table of ends ("bad_argument",
// "file_exists", "save_failed"), which names the exception.
py::object refusal(const char *kind, const char *message) {
    return py::make_tuple(py::str(kind), py::str(message));
}

// A 64-bit field's value from a Python integer of 0 to 2^64 - 1; false for anything else.
bool storeWideField(const FrameField &field, const py::object &integer, FrameRecordValues *values) {
    unsigned long long number = PyLong_AsUnsignedLongLong(integer.ptr());
    if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();  // negative or past 64 bits: refused below, naming the field
        return false;
    }
    return setFrameFieldWideValue(&field, number, values);
}

// A FrameInfo's fields, by the names of the core's table, in the record they are saved from; a value
// that is no integer or that its field cannot hold is refused naming the field.
FrameRecordValues pageRecord(const py::handle &info, size_t index) {
    FrameRecordValues values{};
    for (const FrameField &field : frameFields) {
        py::object value = py::getattr(info, field.pythonName);
        const bool wide = field.heldWidth == frameFieldUnsigned64;
        int64_t least = 0;
        int64_t most = 0;
        frameFieldRange(field.heldWidth, &least, &most);
        bool whole = PyIndex_Check(value.ptr()) != 0;  // int, bool and NumPy's integers; no float
        bool stored = false;
        if (whole) {
            py::object integer = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
            if (!integer) {
                throw py::error_already_set();
            }
            if (wide) {
                stored = storeWideField(field, integer, &values);
            } else {
                int overflow = 0;
                long long number = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
                if (number == -1 && PyErr_Occurred()) {
                    throw py::error_already_set();
                }
                stored = overflow == 0 && setFrameFieldValue(&field, number, &values);
            }
        }
        if (!stored) {
            throw py::value_error("tavik_grab: Cannot save frame " + std::to_string(index + 1) + ": its FrameInfo's " +
                                  field.pythonName + " is " + py::repr(value).cast<std::string>() +
                                  ", not a whole number from " + std::to_string(least) + " to " +
                                  (wide ? std::string("18446744073709551615") : std::to_string(most)) + ".");
        }
    }
    return values;
}

}  // namespace

py::object checkSave(const std::string &path, uint32_t frameCount, bool overwrite) {
    char message[frameFileMessageSize];
    switch (checkFrameFile(path.c_str(), frameCount, overwrite, message, sizeof message)) {
    case frameFileCheckPassed:
        return py::none();
    case frameFileCheckRefused:
        return refusal(runEndRow(runEndBadArgument)->name, message);
    case frameFileCheckExists:
        return refusal(runEndRow(runEndFileExists)->name, message);
    case frameFileCheckCannotWrite:
        break;
    }
    return refusal(runEndRow(runEndSaveFailed)->name, message);
}

py::object saveFrames(const std::string &path, const py::list &arrays, const py::list &infos, bool overwrite) {
    const size_t count = py::len(arrays);
    if (count == 0 || count != py::len(infos) || count > UINT32_MAX) {
        throw py::value_error("tavik_grab: save takes as many infos as frames, at least one");
    }
    std::vector<py::array> kept;
    std::vector<FrameRecordValues> records(count);
    std::vector<FrameFilePage> pages(count);
    for (size_t k = 0; k < count; ++k) {
        py::array frame = arrays[k].cast<py::array>();
        if (frame.ndim() != 2 || !(frame.flags() & py::array::c_style) || frame.dtype().kind() != 'u') {
            throw py::value_error("tavik_grab: a frame to save is a C-ordered 2-D array of unsigned integers");
        }
        if (frame.shape(0) > INT32_MAX || frame.shape(1) > INT32_MAX) {
            throw py::value_error("tavik_grab: a frame to save has at most 2147483647 rows and columns");
        }
        records[k] = pageRecord(infos[k], k);
        FrameFilePage &page = pages[k];
        page.pixels = frame.data();
        page.height = static_cast<int32_t>(frame.shape(0));
        page.width = static_cast<int32_t>(frame.shape(1));
        page.sampleBytes = static_cast<uint32_t>(frame.itemsize());
        page.index = static_cast<uint32_t>(k);
        page.record = &records[k].frame;
        page.cameraId = records[k].cameraId;
        page.uniqueId = records[k].uniqueId;
        page.grabStatus = records[k].grabStatus;
        page.closeStatus = records[k].closeStatus;
        page.closeKnown = true;
        page.stamp = records[k].stamp;
        kept.push_back(std::move(frame));
    }
    uint64_t largest = 0;
    for (const FrameFilePage &page : pages) {
        uint64_t bytes = static_cast<uint64_t>(page.width) * static_cast<uint64_t>(page.height) * page.sampleBytes;
        largest = bytes > largest ? bytes : largest;
    }
    FrameFileOptions options{overwrite, static_cast<uint32_t>(count), largest};
    char message[frameFileMessageSize];
    bool saved;
    {
        py::gil_scoped_release released;
        saved = saveFrameFile(path.c_str(), &options, pages.data(), static_cast<uint32_t>(count), message, sizeof message);
    }
    if (saved) {
        return py::none();
    }
    return py::str(message);
}
