// The extension module _tavik_grab: the grab sequence with the Python front end's sinks, memory and lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "frame_array.h"
#include "frame_memory.h"
#include "grab_sequence.h"

namespace py = pybind11;

namespace {

// Python's logging levels for the two kinds of text.
enum { logDebug = 10, logWarning = 30 };

struct PendingMessage {
    int level;
    std::string text;
};

// What one run gathers while the driver works, without the GIL: the texts to log, the failure that
// ended it, and the block it allocated. One run at a time (runLock), so the callbacks, which take no
// context of their own, find it here.
struct PythonRun {
    bool progressWanted;
    std::vector<PendingMessage> messages;
    std::string failure;
    void *block;
    size_t blockBytes;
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

void *allocateForRun(uint32_t byteCount) {
    void *block = allocateFrameMemory(byteCount);
    currentRun->block = block;
    currentRun->blockBytes = byteCount;
    return block;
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

py::tuple frameTuple(const CameraFrame &frame) {
    return py::make_tuple(frame.bufferSize, frame.format, frame.width, frame.height, frame.size, frame.bits,
                          frame.frameNumber, frame.bayerPattern, frame.errorCode, frame.timeStamp);
}

const char *stepName(const GrabOutcome &) {
    return nullptr;
}

const char *endName(GrabEnd end) {
    switch (end) {
    case grabEndedByFailure: return "failure";
    case grabNoCamera: return "no_camera";
    case grabCameraInUse: return "in_use";
    case grabFrameHandedBack: return "frames";
    }
    return "failure";
}

// One run of the sequence. The GIL is released while the driver works; the texts are logged through
// emit once it is held again. The dictionary tells the package what happened; the package raises.
py::dict runGrab(long long position, py::object uniqueId, uint32_t frameCount, bool listOnly, bool progressWanted,
                 const py::object &emit) {
    if (position != -1 || !uniqueId.is_none() || frameCount != 1 || listOnly) {
        throw py::value_error("tavik_grab: only one frame of the first camera for now");
    }
    PythonRun run{progressWanted, {}, {}, nullptr, 0};
    CameraFrame frame{};
    GrabOutcome outcome{};
    bool handedBack = false;
    {
        py::gil_scoped_release released;
        std::lock_guard<std::mutex> serialised(runLock);
        currentRun = &run;
        GrabFrontEnd frontEnd{};
        frontEnd.sink = failureSink;
        frontEnd.allocZeroed = allocateForRun;
        frontEnd.fail = keepFailure;
        frontEnd.acceptLoadedDriver = true;
        handedBack = runGrabSequence(&frontEnd, &frame, &outcome);
        currentRun = nullptr;
    }
    (void)progressSink;

    // From here the camera is closed: an exception may leave, and the block is freed on every path.
    FrameWarnings warnings;
    py::dict result;
    try {
        result["end"] = endName(outcome.end);
        const char *step = stepName(outcome);
        result["step"] = step != nullptr ? py::object(py::str(step)) : py::object(py::none());
        result["status"] = py::none();
        result["message"] = py::str(run.failure);
        result["camera"] = cameraTuple(outcome.openedCamera);
        if (handedBack) {
            void *block = run.block;
            run.block = nullptr;
            result["frames"] = frameArray(block, run.blockBytes, &frame, 1, false, &warnings);
            py::list records;
            records.append(frameTuple(frame));
            result["records"] = records;
            py::list grabStatuses;
            grabStatuses.append(outcome.grabStatus);
            result["grab_statuses"] = grabStatuses;
            result["close_status"] = outcome.closeStatus;
        }
    } catch (...) {
        releaseFrameMemory(run.block);
        throw;
    }
    releaseFrameMemory(run.block);
    for (const std::string &warning : warnings) {
        run.messages.push_back(PendingMessage{logWarning, warning});
    }
    flushMessages(&run, emit);
    return result;
}

}  // namespace

PYBIND11_MODULE(_tavik_grab, module) {
    module.doc() = "The grab sequence of tavik_grab for Python; use the package tavik_grab, not this module.";
    module.def("run_grab", &runGrab, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("list_only"),
               py::arg("progress_wanted"), py::arg("emit"));
}
