// The Python module's saving: frames already in NumPy to a file, and a series recorded as it is grabbed.
#include "frame_saving.h"

#include <string>
#include <vector>

#include "frame_fields.h"
#include "frame_file.h"
#include "frame_layout.h"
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

// A frame that worked says what its pixels are: an array of another shape or element than its
// record's is refused, naming both, rather than written under a record it contradicts.
void checkArrayAgainstRecord(const py::array &frame, const FrameRecordValues &values, size_t index) {
    if (values.grabStatus != qerrSuccess) {
        return;  // a failed grab's record holds whatever the driver left
    }
    const std::string which = "tavik_grab: Cannot save frame " + std::to_string(index + 1) + ": ";
    const long long rows = static_cast<long long>(frame.shape(0));
    const long long columns = static_cast<long long>(frame.shape(1));
    if (columns != values.frame.width || rows != values.frame.height) {
        throw py::value_error(which + "its array is " + std::to_string(columns) + " x " + std::to_string(rows) +
                              " (width x height) and its FrameInfo says " + std::to_string(values.frame.width) +
                              " x " + std::to_string(values.frame.height) + ".");
    }
    MatrixClassChoice choice = chooseMatrixClass(values.frame.bits);
    if (choice.supported && choice.elementSize != static_cast<uint32_t>(frame.itemsize())) {
        throw py::value_error(which + "its array's elements are " + std::to_string(frame.itemsize() * 8) +
                              " bits and its FrameInfo's bits, " + std::to_string(values.frame.bits) +
                              ", take " + std::to_string(choice.elementSize * 8) + "-bit elements.");
    }
}

}  // namespace

RunEnd saveRefusalEnd(FrameFileCheck refusal) {
    switch (refusal) {
    case frameFileCheckRefused: return runEndBadArgument;
    case frameFileCheckExists: return runEndFileExists;
    default: return runEndSaveFailed;
    }
}

py::object checkSave(const std::string &path, uint32_t frameCount, bool overwrite) {
    char message[frameFileMessageSize];
    // The file opened as a save opens it, and removed: whatever the file system refuses is refused
    // here, before a frame is grabbed for it.
    FrameFileOptions options{overwrite, frameCount, 0};
    FrameFileCheck opening = frameFileCheckPassed;
    FrameFile *probe = openFrameFile(path.c_str(), &options, &opening, message, sizeof message);
    if (probe != nullptr) {
        char ignored[frameFileMessageSize];
        finishFrameFile(probe, ignored, sizeof ignored);  // no page: nothing is left
        return py::none();
    }
    return refusal(runEndRow(saveRefusalEnd(opening))->name, message);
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
        // The writers take this machine's byte order; the package turns other arrays to it first.
        const char order = frame.dtype().byteorder();
        if (order != '=' && order != '|' && frame.itemsize() > 1) {
            throw py::value_error("tavik_grab: a frame to save is in this machine's byte order");
        }
        if (frame.shape(0) > INT32_MAX || frame.shape(1) > INT32_MAX) {
            throw py::value_error("tavik_grab: a frame to save has at most 2147483647 rows and columns");
        }
        const bool recorded = !infos[k].is_none();
        if (recorded) {
            records[k] = pageRecord(infos[k], k);
            checkArrayAgainstRecord(frame, records[k], k);
        }
        FrameFilePage &page = pages[k];
        page.pixels = frame.data();
        page.height = static_cast<int32_t>(frame.shape(0));
        page.width = static_cast<int32_t>(frame.shape(1));
        page.sampleBytes = static_cast<uint32_t>(frame.itemsize());
        page.index = static_cast<uint32_t>(k);
        page.record = recorded ? &records[k].frame : nullptr;  // none: what the pixels imply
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
    bool saved = false;
    FrameFileCheck opening = frameFileCheckPassed;
    {
        py::gil_scoped_release released;
        FrameFile *file = openFrameFile(path.c_str(), &options, &opening, message, sizeof message);
        if (file != nullptr) {
            for (const FrameFilePage &page : pages) {
                if (!writeFramePage(file, &page)) {
                    break;
                }
            }
            saved = finishFrameFile(file, message, sizeof message);
        }
    }
    if (saved) {
        return py::none();
    }
    return refusal(runEndRow(saveRefusalEnd(opening))->name, message);
}
