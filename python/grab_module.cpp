// The extension module _tavik_grab: the grab sequence with the Python front end's sinks, memory and lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame_array.h"
#include "frame_memory.h"
#include "grab_sequence.h"
#ifdef TAVIK_HAVE_FRAMEFILE
#include "frame_recording.h"
#include "frame_saving.h"
#endif

namespace py = pybind11;

namespace {

// Python's logging levels for the two kinds of text.
enum { logDebug = 10, logWarning = 30 };

struct PendingMessage {
    int level;
    std::string text;
};

// What one run gathers while the driver works, without the GIL: the texts to log, the failure that
// ended it, and an exception that Python raised between two frames. One run at a time (runLock), so
// the sinks and fail, which take no context of their own, find it here.
struct PythonRun {
    bool progressWanted;
    std::vector<PendingMessage> messages;
    std::string failure;
    std::unique_ptr<py::error_already_set> interruption;
};
PythonRun *currentRun = nullptr;
std::mutex runLock;

// The sequence's texts carry their own line ends; a log record has none.
void keepMessage(int level, const char *format, va_list arguments) {
    try {
        va_list again;
        va_copy(again, arguments);
        char small[256];
        int length = vsnprintf(small, sizeof small, format, arguments);
        std::string text;
        if (length < 0) {
            va_end(again);
            return;
        }
        if (static_cast<size_t>(length) < sizeof small) {
            text.assign(small, static_cast<size_t>(length));
        } else {
            text.resize(static_cast<size_t>(length) + 1);
            vsnprintf(&text[0], text.size(), format, again);
            text.resize(static_cast<size_t>(length));
        }
        va_end(again);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        currentRun->messages.push_back(PendingMessage{level, std::move(text)});
    } catch (...) {
        // Out of memory for a text: the run goes on without it; the camera must still be closed.
    }
}

int progressSink(const char *format, ...) {
    if (!currentRun->progressWanted) {
        return 0;
    }
    va_list arguments;
    va_start(arguments, format);
    keepMessage(logDebug, format, arguments);
    va_end(arguments);
    return 0;
}

int failureSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepMessage(logWarning, format, arguments);
    va_end(arguments);
    return 0;
}

// Returns, as the console's does: the sequence closes the camera and ends, and the text becomes the
// exception raised once the run is over.
void keepFailure(const char *message) {
    try {
        std::string text = message;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        currentRun->failure = std::move(text);
    } catch (...) {
    }
}

void *allocateForRun(size_t byteCount) {
    return allocateFrameMemory(byteCount);
}

// Between two frames of a series, with the camera open: only Python's signal handlers run here
// (Ctrl-C among them); what they raise stops the series, and is raised once the camera is closed.
// The texts wait until then, so that no logging handler runs while the camera is held.
bool continueSeries(void *context, uint32_t) {
    PythonRun *run = static_cast<PythonRun *>(context);
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0) {
        return true;
    }
    try {
        run->interruption.reset(new py::error_already_set());
    } catch (...) {
        PyErr_Clear();
    }
    return false;
}

// Hands the texts gathered so far to emit(level, text); with the GIL held.
void flushMessages(PythonRun *run, const py::object &emit) {
    std::vector<PendingMessage> messages;
    messages.swap(run->messages);
    for (const PendingMessage &message : messages) {
        emit(message.level, py::str(message.text));
    }
}

py::tuple cameraTuple(const CameraListEntry &entry) {
    return py::make_tuple(entry.cameraId, entry.cameraType, entry.uniqueId, entry.isOpen);
}

// The fields of a FrameInfo, in its order: the record, the camera it came from, how it went.
py::tuple frameTuple(const CameraFrame &frame, const CameraListEntry &camera, QCam_Err grabStatus,
                     QCam_Err closeStatus) {
    return py::make_tuple(frame.bufferSize, frame.format, frame.width, frame.height, frame.size, frame.bits,
                          frame.frameNumber, frame.bayerPattern, frame.errorCode, frame.timeStamp, camera.cameraId,
                          camera.uniqueId, grabStatus, closeStatus);
}

const char *stepName(GrabStep step) {
    switch (step) {
    case grabStepLoad: return "load";
    case grabStepList: return "list";
    case grabStepOpen: return "open";
    case grabStepInfo: return "info";
    case grabStepAllocation: return "allocation";
    case grabStepNone:
    case grabStepCount:
        break;
    }
    return nullptr;
}

const char *endName(GrabEnd end) {
    switch (end) {
    case grabEndedByFailure: return "failure";
    case grabNoCamera: return "no_camera";
    case grabCameraInUse: return "in_use";
    case grabFrameHandedBack: return "frames";
    case grabNoSuchCamera: return "no_such_camera";
    case grabListed: return "listed";
    }
    return "failure";
}

struct BlockRelease {
    void operator()(void *block) const { releaseFrameMemory(block); }
};

// One run of the sequence. The GIL is released while the driver works; the texts are logged through
// emit(level, text) once the camera is closed. The dictionary tells the package what happened; the
// package raises. position -1 is the first camera; unique_id None chooses by position.
py::dict runGrab(long long position, py::object uniqueId, uint32_t frameCount, bool listOnly, bool progressWanted,
                 const py::object &emit) {
    GrabRequest request{};
    if (!uniqueId.is_none()) {
        request.choice = chooseUniqueId;
        request.uniqueId = uniqueId.cast<int64_t>();
    } else if (position >= 0) {
        request.choice = chooseListPosition;
        request.cameraPosition = static_cast<uint32_t>(position);
    }
    request.cameraNumberBase = 1;
    request.frameCount = frameCount > 0 ? frameCount : 1;
    request.listOnly = listOnly;
    request.progress = progressSink;
    request.allocSeriesZeroed = allocateForRun;
    request.betweenFrames = continueSeries;

    PythonRun run{progressWanted, {}, {}, {}};
    request.betweenFramesContext = &run;
    // The records are made before anything is loaded: a series too long for memory fails here.
    std::vector<CameraFrame> frames;
    std::vector<QCam_Err> grabStatuses;
    try {
        frames.resize(request.frameCount);
        grabStatuses.resize(request.frameCount);
    } catch (const std::bad_alloc &) {
        py::dict refused;
        refused["end"] = "failure";
        refused["step"] = "allocation";
        refused["status"] = py::none();
        refused["message"] = "tavik_grab: No memory for the records of " + std::to_string(frameCount) + " frames.";
        return refused;
    }
    request.grabStatuses = grabStatuses.data();

    GrabOutcome outcome{};
    bool handedBack = false;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> serialised(runLock);
        currentRun = &run;
        GrabFrontEnd frontEnd{};
        frontEnd.sink = failureSink;
        frontEnd.allocZeroed = nullptr;  // every run asks allocSeriesZeroed
        frontEnd.fail = keepFailure;
        frontEnd.acceptLoadedDriver = true;
        handedBack = runGrabRequest(&frontEnd, &request, frames.data(), &outcome);
        currentRun = nullptr;
    }

    // From here the camera is closed: an exception may leave, and the block goes with it.
    std::unique_ptr<void, BlockRelease> block(handedBack ? outcome.buffer : nullptr);
    if (run.interruption) {
        flushMessages(&run, emit);
        run.interruption->restore();
        throw py::error_already_set();
    }
    // Only what the package reads for this end: a small frame's grab is timed in microseconds.
    FrameWarnings warnings;
    py::dict result;
    result["end"] = endName(outcome.end);
    if (outcome.end == grabEndedByFailure) {
        const char *step = stepName(outcome.failedStep);
        result["step"] = step != nullptr ? py::object(py::str(step)) : py::object(py::none());
        bool driverStatus = outcome.failedStep != grabStepAllocation;
        result["status"] = driverStatus ? py::object(py::int_(outcome.failedStatus)) : py::object(py::none());
    }
    if (!handedBack) {
        result["message"] = py::str(run.failure);
    }
    if (outcome.end == grabListed) {
        py::list cameras;
        for (uint32_t k = 0; k < outcome.listedCount && k < qcamListCapacity; ++k) {
            cameras.append(cameraTuple(outcome.cameras[k]));
        }
        result["cameras"] = cameras;
    }
    if (handedBack) {
        uint32_t grabbed = outcome.framesGrabbed;
        result["frames"] = frameArray(block.release(), outcome.allocatedSize, frames.data(), grabStatuses.data(), grabbed,
                                      request.frameCount > 1, &warnings);
        py::list records;
        for (uint32_t k = 0; k < grabbed; ++k) {
            records.append(frameTuple(frames[k], outcome.openedCamera, grabStatuses[k], outcome.closeStatus));
        }
        result["records"] = records;
    }
    for (const std::string &warning : warnings) {
        run.messages.push_back(PendingMessage{logWarning, warning});
    }
    flushMessages(&run, emit);
    return result;
}

#ifdef TAVIK_HAVE_FRAMEFILE
// A recording's state between its frames: the pages, and Python's callback.
struct PythonRecording {
    PythonRun *run;
    FrameRecording pages;
    PyObject *progress;  // borrowed from the caller's frame, which outlives the run; None: no callback
};

// After each grab: Ctrl-C and the callback (told the frames recorded, this one included) first, with the GIL (an exception of either stops the
// series as Ctrl-C does, and is raised once the file is finished), then the page, without it.
bool recordPythonFrame(void *context, uint32_t index, const CameraFrame *frame, QCam_Err status) {
    PythonRecording *recording = static_cast<PythonRecording *>(context);
    bool last = index + 1 == recording->pages.frameCount;
    bool stop = false;
    if (!last) {
        py::gil_scoped_acquire held;
        stop = PyErr_CheckSignals() != 0;
        if (!stop && recording->progress != Py_None) {
            PyObject *answer = PyObject_CallFunction(recording->progress, "I", index + 1);
            stop = answer == nullptr;
            Py_XDECREF(answer);
        }
        if (stop) {
            try {
                recording->run->interruption.reset(new py::error_already_set());
            } catch (...) {
                PyErr_Clear();
            }
        }
    }
    return recordFrame(&recording->pages, index, frame, status, last || stop) && !stop;
}

// A series grabbed into one frame's buffer, each frame written to path as it comes.
py::dict runRecord(long long position, py::object uniqueId, uint32_t frameCount, const std::string &path,
                   bool overwrite, bool progressWanted, const py::object &emit, const py::object &progress) {
    GrabRequest request{};
    if (!uniqueId.is_none()) {
        request.choice = chooseUniqueId;
        request.uniqueId = uniqueId.cast<int64_t>();
    } else if (position >= 0) {
        request.choice = chooseListPosition;
        request.cameraPosition = static_cast<uint32_t>(position);
    }
    request.cameraNumberBase = 1;
    request.frameCount = frameCount > 0 ? frameCount : 1;
    request.progress = progressSink;
    request.allocSeriesZeroed = allocateForRun;
    request.reuseOneFrameBuffer = true;
    request.afterFrame = recordPythonFrame;

    PythonRun run{progressWanted, {}, {}, {}};
    PythonRecording recording{&run, {}, progress.ptr()};
    request.afterFrameContext = &recording;
    CameraFrame frame{};
    GrabOutcome outcome{};
    startFrameRecording(&recording.pages, path.c_str(), overwrite, request.frameCount, &outcome);
    bool handedBack = false;
    bool saved = false;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> serialised(runLock);
        currentRun = &run;
        GrabFrontEnd frontEnd{};
        frontEnd.sink = failureSink;
        frontEnd.allocZeroed = nullptr;
        frontEnd.fail = keepFailure;
        frontEnd.acceptLoadedDriver = true;
        handedBack = runGrabRequest(&frontEnd, &request, &frame, &outcome);
        saved = finishFrameRecording(&recording.pages, outcome.closeStatus);
        currentRun = nullptr;
    }
    std::unique_ptr<void, BlockRelease> block(handedBack ? outcome.buffer : nullptr);
    py::list failed;
    for (uint32_t k = 0; k < recording.pages.failedGrabs; ++k) {
        failed.append(recording.pages.failedIndices[k]);
    }
    releaseFrameRecording(&recording.pages);

    py::dict result;
    result["end"] = endName(outcome.end);
    if (outcome.end == grabEndedByFailure) {
        const char *step = stepName(outcome.failedStep);
        result["step"] = step != nullptr ? py::object(py::str(step)) : py::object(py::none());
        bool driverStatus = outcome.failedStep != grabStepAllocation;
        result["status"] = driverStatus ? py::object(py::int_(outcome.failedStatus)) : py::object(py::none());
    }
    if (!handedBack) {
        result["message"] = py::str(run.failure);
    }
    result["frames_grabbed"] = outcome.framesGrabbed;
    result["frames_written"] = recording.pages.pagesWritten;
    result["failed_grabs"] = failed;
    result["close_status"] = outcome.closeStatus;
    result["save_error"] = handedBack && !saved ? py::object(py::str(recording.pages.message)) : py::object(py::none());
    flushMessages(&run, emit);
    // Ctrl-C, or the callback's exception: raised now, the camera closed and the file finished.
    if (run.interruption) {
        run.interruption->restore();
        throw py::error_already_set();
    }
    return result;
}
#endif

}  // namespace

PYBIND11_MODULE(_tavik_grab, module) {
    module.doc() = "The grab sequence of tavik_grab for Python; use the package tavik_grab, not this module.";
    module.def("run_grab", &runGrab, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("list_only"),
               py::arg("progress_wanted"), py::arg("emit"));
#ifdef TAVIK_HAVE_FRAMEFILE
    module.def("run_record", &runRecord, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("path"),
               py::arg("overwrite"), py::arg("progress_wanted"), py::arg("emit"), py::arg("progress"));
    module.def("check_save", &checkSave, py::arg("path"), py::arg("frames"), py::arg("overwrite"));
    module.def("save_frames", &saveFrames, py::arg("path"), py::arg("frames"), py::arg("infos"), py::arg("overwrite"));
#endif
}
