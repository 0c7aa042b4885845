// The Python module's saving: frames already in NumPy to a file, and a series recorded as it is grabbed.
#include "frame_saving.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "frame_file.h"
#include "run_ends.h"

namespace py = pybind11;

namespace {

// A refusal as the package raises it: kind is its end's name in the table of ends ("bad_argument",
// "file_exists", "save_failed"), which names the exception.
py::object refusal(const char *kind, const char *message) {
    return py::make_tuple(py::str(kind), py::str(message));
}

// A FrameInfo's fields in order, as the package hands them: the record's ten, then the camera's
// cameraId and uniqueId and the two statuses.
struct PageRecord {
    CameraFrame record;
    int32_t cameraId;
    int32_t uniqueId;
    QCam_Err grabStatus;
    QCam_Err closeStatus;
};

PageRecord pageRecord(const py::sequence &fields) {
    if (py::len(fields) != 14) {
        throw py::value_error("tavik_grab: a frame's info has 14 fields");
    }
    PageRecord page{};
    page.record.bufferSize = fields[0].cast<uint32_t>();
    page.record.format = fields[1].cast<int32_t>();
    page.record.width = fields[2].cast<int32_t>();
    page.record.height = fields[3].cast<int32_t>();
    page.record.size = fields[4].cast<int32_t>();
    page.record.bits = fields[5].cast<uint16_t>();
    page.record.frameNumber = fields[6].cast<uint16_t>();
    page.record.bayerPattern = fields[7].cast<int32_t>();
    page.record.errorCode = fields[8].cast<int32_t>();
    page.record.timeStamp = fields[9].cast<int32_t>();
    page.cameraId = fields[10].cast<int32_t>();
    page.uniqueId = fields[11].cast<int32_t>();
    page.grabStatus = fields[12].cast<int32_t>();
    page.closeStatus = fields[13].cast<int32_t>();
    return page;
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
    std::vector<PageRecord> records(count);
    std::vector<FrameFilePage> pages(count);
    for (size_t k = 0; k < count; ++k) {
        py::array frame = arrays[k].cast<py::array>();
        if (frame.ndim() != 2 || !(frame.flags() & py::array::c_style) || frame.dtype().kind() != 'u') {
            throw py::value_error("tavik_grab: a frame to save is a C-ordered 2-D array of unsigned integers");
        }
        if (frame.shape(0) > INT32_MAX || frame.shape(1) > INT32_MAX) {
            throw py::value_error("tavik_grab: a frame to save has at most 2147483647 rows and columns");
        }
        records[k] = pageRecord(infos[k].cast<py::sequence>());
        FrameFilePage &page = pages[k];
        page.pixels = frame.data();
        page.height = static_cast<int32_t>(frame.shape(0));
        page.width = static_cast<int32_t>(frame.shape(1));
        page.sampleBytes = static_cast<uint32_t>(frame.itemsize());
        page.index = static_cast<uint32_t>(k);
        page.record = &records[k].record;
        page.cameraId = records[k].cameraId;
        page.uniqueId = records[k].uniqueId;
        page.grabStatus = records[k].grabStatus;
        page.closeStatus = records[k].closeStatus;
        page.closeKnown = true;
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
