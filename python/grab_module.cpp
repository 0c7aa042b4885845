// The extension module _tavik_grab: the grab sequence with the Python front end's sinks, memory and lock.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_settings.h"
#include "driver_identity.h"
#include "frame_array.h"
#include "frame_fields.h"
#include "frame_memory.h"
#include "grab_sequence.h"
#include "tavik_version.h"
#include "grab_texts.h"
#include "request_check.h"
#ifdef TAVIK_HAVE_FRAMEFILE
#include "frame_recording.h"
#include "frame_saving.h"
#endif

namespace py = pybind11;

namespace {

// Python's logging levels for the two kinds of text.
enum { logDebug = 10, logWarning = 30 };

// What one run gathers while the driver works, without the GIL: the failure that ended it and an
// exception that Python raised between two frames, in memory taken before the driver is loaded.
// The fail and the series' check find it through their context.
struct PythonRun {
    char failure[grabFailureTextBytes];  // the longest message fail receives: a setting refused with its reason
    PyObject *interruption[3];  // type, value, traceback as PyErr_Fetch leaves them; null when none
    GrabTexts texts;            // the run's texts, once it is over (see keptTexts)
};

// The keeper the sinks write into: they are printf-like and take no context. Touched only by the
// run that holds runLock, which takes its block over before it lets the lock go.
GrabTexts keptTexts = {};
std::mutex runLock;

// Runs between entering runGrab's wait for runLock and leaving it: counted apart from the lock, so
// that a process forked while one was under way can tell, although the lock it inherited is held.
std::atomic<int> runsUnderWay{0};
bool forkedDuringGrab = false;

const char *const forkedMessage = runEndRow(runEndForked)->text;

// Set on the thread that runs a recording's callback or signal handlers: a grab, listing or driver
// query asked from there would wait for good on runLock, which the recording holds.
thread_local bool insideRecording = false;

void refuseInsideRecording() {
    if (insideRecording) {
        throw std::runtime_error("tavik_grab: A recording's progress callback cannot grab: the recording holds the camera.");
    }
}

void afterForkInChild() {
    if (runsUnderWay.load() > 0) {
        forkedDuringGrab = true;
    }
}

int progressSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepGrabText(&keptTexts, grabTextProgress, format, arguments);
    va_end(arguments);
    return 0;
}

int failureSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepGrabText(&keptTexts, grabTextReport, format, arguments);
    va_end(arguments);
    return 0;
}

// Returns, as the console's does: the sequence closes the camera and ends, and the text becomes the
// exception raised once the run is over.
void keepFailure(void *context, const char *message) {
    PythonRun *run = static_cast<PythonRun *>(context);
    snprintf(run->failure, sizeof run->failure, "%s", message);
    size_t length = strlen(run->failure);
    while (length > 0 && run->failure[length - 1] == '\n') {
        run->failure[--length] = '\0';
    }
}

void *allocateForRun(void *, size_t byteCount) {
    return allocateFrameMemory(byteCount);
}

// Between two frames of a series, with the camera open: only Python's signal handlers run here
// (Ctrl-C among them); what they raise stops the series, and is raised once the camera is closed.
// The texts wait until then, so that no logging handler runs while the camera is held. Nothing is
// allocated: the exception is only fetched.
bool continueSeries(void *context, uint32_t) {
    PythonRun *run = static_cast<PythonRun *>(context);
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0) {
        return true;
    }
    PyErr_Fetch(&run->interruption[0], &run->interruption[1], &run->interruption[2]);
    return false;
}

// Hands the run's texts to emit(level, text), each without its line ends; with the GIL held.
void flushMessages(const GrabTexts *texts, const py::object &emit) {
    for (size_t k = 0; k < texts->entryCount; ++k) {
        const GrabTextEntry &entry = texts->entries[k];
        size_t length = entry.length;
        while (length > 0 && texts->text[entry.offset + length - 1] == '\n') {
            --length;
        }
        emit(static_cast<int>(entry.kind == grabTextProgress ? logDebug : logWarning),
             py::str(texts->text + entry.offset, length));
    }
}

void flushWarnings(const FrameWarnings &warnings, const py::object &emit) {
    for (const std::string &warning : warnings) {
        emit(static_cast<int>(logWarning), py::str(warning));
    }
}

// Gives the run's texts back on every path out of runGrab, an exception's included.
struct OwnedTexts {
    GrabTexts *texts;
    ~OwnedTexts() { releaseGrabTexts(texts); }
};

py::tuple cameraTuple(const CameraListEntry &entry) {
    return py::make_tuple(entry.cameraId, entry.cameraType, entry.uniqueId, entry.isOpen);
}

// FrameInfo's values in the order of the core's table of fields (FRAME_INFO_FIELDS), as the record holds them.
py::tuple frameTuple(const CameraFrame &frame, const CameraListEntry &camera, QCam_Err grabStatus,
                     QCam_Err closeStatus) {
    const FrameRecordValues values = frameRecordValues(&frame, &camera, grabStatus, closeStatus);
    py::tuple tuple(static_cast<size_t>(frameFieldCount));
    for (size_t k = 0; k < frameFieldCount; ++k) {
        tuple[k] = py::int_(frameFieldValue(&frameFields[k], &values, frameFields[k].heldWidth));
    }
    return tuple;
}

// FrameInfo's field names, in the order of frameTuple's values.
py::tuple frameInfoFieldNames() {
    py::tuple names(static_cast<size_t>(frameFieldCount));
    for (size_t k = 0; k < frameFieldCount; ++k) {
        names[k] = py::str(frameFields[k].pythonName);
    }
    return names;
}

// The name the package knows an end by, from the core's table of ends; None for a failure that names
// no step, which the package raises as a plain GrabError.
py::object endName(RunEnd end) {
    const RunEndRow *row = runEndRow(end);
    return row != nullptr ? py::object(py::str(row->name)) : py::object(py::none());
}

struct BlockRelease {
    void operator()(void *block) const { releaseFrameMemory(block); }
};

// A dictionary that says the run ended at step without the driver: nothing was loaded, or the
// frames could not be given once the camera was closed.
py::dict refusedAt(GrabStep step, const std::string &message) {
    py::dict refused;
    refused["end"] = endName(runEndOfStep(step));
    refused["status"] = py::none();
    refused["message"] = message;
    return refused;
}

// The run refused in a child forked while another thread was grabbing.
py::dict refusedAfterFork() {
    py::dict refused;
    refused["end"] = endName(runEndForked);
    refused["message"] = forkedMessage;
    return refused;
}

// The camera a run asks for: by unique_id when one is given, else by position (-1: the first camera).
void chooseCamera(GrabRequest *request, long long position, const py::object &uniqueId) {
    if (!uniqueId.is_none()) {
        request->choice = chooseUniqueId;
        request->uniqueId = uniqueId.cast<int64_t>();
    } else if (position >= 0) {
        request->choice = chooseListPosition;
        request->cameraPosition = static_cast<uint32_t>(position);
    }
}

// How a run of the sequence ended, as the package reads it from every run: the end's name; for a
// failed step the driver's status (None when the failure was not the driver's); the message of a run
// that handed nothing back.
py::dict runEnded(const GrabOutcome &outcome, bool handedBack, const PythonRun &run) {
    py::dict result;
    result["end"] = endName(runEndOfOutcome(&outcome));
    if (outcome.end == grabEndedByFailure) {
        bool driverStatus = outcome.failedStep != grabStepAllocation;
        result["status"] = driverStatus ? py::object(py::int_(outcome.failedStatus)) : py::object(py::none());
    }
    if (!handedBack) {
        result["message"] = py::str(run.failure);
    }
    return result;
}

std::string withoutLineEnd(const char *text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// One run of the sequence. The GIL is released while the driver works; the texts are logged through
// emit(level, text) once the camera is closed. The dictionary tells the package what happened; the
// package raises. position -1 is the first camera; unique_id None chooses by position. as_series:
// the frames come as a (frames, height, width) array, whatever their number. settings is the text the
// package built and checked, or None.
py::dict runGrab(long long position, py::object uniqueId, uint32_t frameCount, bool listOnly, bool progressWanted,
                 bool asSeries, const py::object &settings, const py::object &emit) {
    refuseInsideRecording();
    if (forkedDuringGrab) {
        return refusedAfterFork();
    }
    GrabRequest request{};
    // Copied while the GIL is held: the run reads it without.
    std::string settingsText = settings.is_none() ? std::string() : settings.cast<std::string>();
    request.settings = settingsText.empty() ? nullptr : settingsText.c_str();
    chooseCamera(&request, position, uniqueId);
    request.cameraNumberBase = 1;
    request.frameCount = frameCount > 0 ? frameCount : 1;
    request.listOnly = listOnly;
    request.progress = progressWanted ? progressSink : discardMessage;
    request.allocSeriesZeroed = allocateForRun;
    request.betweenFrames = continueSeries;

    PythonRun run{};
    OwnedTexts ownedTexts{&run.texts};
    request.betweenFramesContext = &run;
    // The records are made before anything is loaded: a series too long for memory fails here.
    std::vector<CameraFrame> frames;
    std::vector<QCam_Err> grabStatuses;
    try {
        frames.resize(request.frameCount);
        grabStatuses.resize(request.frameCount);
    } catch (const std::bad_alloc &) {
        return refusedAt(grabStepAllocation,
                         "tavik_grab: No memory for the records of " + std::to_string(frameCount) + " frames.");
    }
    request.grabStatuses = grabStatuses.data();

    GrabOutcome outcome{};
    bool handedBack = false;
    bool textsKept = false;
    {
        py::gil_scoped_release released;
        ++runsUnderWay;
        {
            std::lock_guard<std::mutex> serialised(runLock);
            // The texts' block, before the driver is loaded: from the open to the close nothing is allocated.
            textsKept = reserveGrabTexts(&keptTexts, request.frameCount);
            if (textsKept) {
                GrabFrontEnd frontEnd{};
                frontEnd.sink = failureSink;
                frontEnd.allocZeroed = nullptr;  // every run asks allocSeriesZeroed
                frontEnd.fail = keepFailure;
                frontEnd.acceptLoadedDriver = true;
                frontEnd.context = &run;
                handedBack = runGrabRequest(&frontEnd, &request, frames.data(), &outcome);
                // The block is this run's now: the next run takes its own.
                run.texts = keptTexts;
                keptTexts = GrabTexts{};
            }
        }
        --runsUnderWay;
    }
    if (!textsKept) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }

    // From here the camera is closed: an exception may leave, and the block goes with it.
    std::unique_ptr<void, BlockRelease> block(handedBack ? outcome.buffer : nullptr);
    if (run.interruption[0] != nullptr) {
        flushMessages(&run.texts, emit);
        PyErr_Restore(run.interruption[0], run.interruption[1], run.interruption[2]);
        throw py::error_already_set();
    }
    // Only what the package reads for this end: a small frame's grab is timed in microseconds.
    FrameWarnings warnings;
    py::dict result = runEnded(outcome, handedBack, run);
    if (outcome.end == grabListed) {
        py::list cameras;
        for (uint32_t k = 0; k < outcome.listedCount && k < qcamListCapacity; ++k) {
            cameras.append(cameraTuple(outcome.cameras[k]));
        }
        result["cameras"] = cameras;
    }
    if (handedBack) {
        uint32_t grabbed = outcome.framesGrabbed;
        py::list records;
        for (uint32_t k = 0; k < grabbed; ++k) {
            records.append(frameTuple(frames[k], outcome.openedCamera, grabStatuses[k], outcome.closeStatus));
        }
        result["records"] = records;
        py::array array;
        if (!frameArray(block.release(), outcome.allocatedSize, frames.data(), grabStatuses.data(), grabbed,
                        asSeries || request.frameCount > 1, &warnings, &array)) {
            // Memory holds no array of the frames: the allocation's failure, raised with the records.
            result["end"] = endName(runEndAllocationFailed);
            result["status"] = py::none();
            result["message"] = withoutLineEnd(grabFailureMessage(grabStepAllocation));
        } else {
            result["frames"] = array;
        }
    }
    flushMessages(&run.texts, emit);
    flushWarnings(warnings, emit);
    return result;
}

// Loads the driver, as a grab does, and says which it is: {"status", "message", "path", "name"}, the
// driver's load failure logged through emit and named in message; path and name empty then.
py::dict driverInfo(const py::object &emit) {
    refuseInsideRecording();
    py::dict result;
    if (forkedDuringGrab) {
        result["status"] = py::none();
        result["message"] = forkedMessage;
        result["path"] = "";
        result["name"] = "";
        return result;
    }
    DriverIdentity identity;  // on the stack: each call its own, whatever other threads run
    GrabTexts texts{};
    OwnedTexts ownedTexts{&texts};
    QCam_Err status = qerrSuccess;
    bool textsKept = false;
    {
        py::gil_scoped_release released;
        ++runsUnderWay;
        {
            std::lock_guard<std::mutex> serialised(runLock);
            textsKept = reserveGrabTexts(&keptTexts, 1);
            if (textsKept) {
                status = loadAndIdentifyDriver(failureSink, &identity);
                texts = keptTexts;
                keptTexts = GrabTexts{};
            }
        }
        --runsUnderWay;
    }
    if (!textsKept) {
        throw std::bad_alloc();
    }
    result["status"] = status;
    result["message"] = status != qerrSuccess ? withoutLineEnd(grabFailureMessage(grabStepLoad)) : std::string();
    result["path"] = py::str(identity.path);
    result["name"] = py::str(identity.name);
    flushMessages(&texts, emit);
    return result;
}

#ifdef TAVIK_HAVE_FRAMEFILE
// A recording of any length keeps the texts of this many frames at most, so that its memory does not
// grow with the series: the keeper is sized for them, the banner's and the close's texts always kept.
constexpr uint32_t recordingTextFrames = 64;

// A recording's state between its frames: the pages, Python's callback, and where the keeper stood
// after the last frame's texts.
struct PythonRecording {
    PythonRun *run;
    FrameRecording pages;
    PyObject *progress;  // borrowed from the caller's frame, which outlives the run; None: no callback
    bool textsBounded;   // more frames than recordingTextFrames: later frames' texts may be let go
    size_t textMark;
    size_t entryMark;
    uint32_t framesUntold;  // frames whose texts were let go
};

// After frame index's texts went into the keeper: they are let go when keeping them would leave less
// room than another frame's and the close's texts take, so that the close's failure is never cut.
void keepRoomForTheClose(PythonRecording *recording, uint32_t index) {
    GrabTexts *texts = &keptTexts;
    if (recording->textsBounded && index > 0) {
        const size_t bytesNeeded =
            grabSequenceTextBytes(grabTextsPerFrame) + grabSequenceTextBytes(grabTextsOutsideFrames);
        const size_t entriesNeeded =
            grabSequenceTextCount(grabTextsPerFrame) + grabSequenceTextCount(grabTextsOutsideFrames);
        if (texts->capacity - texts->used < bytesNeeded || texts->entryCapacity - texts->entryCount < entriesNeeded) {
            if (texts->entryCount != recording->entryMark) {
                ++recording->framesUntold;
            }
            texts->used = recording->textMark;
            texts->entryCount = recording->entryMark;
            texts->text[texts->used] = '\0';
        }
    }
    recording->textMark = texts->used;
    recording->entryMark = texts->entryCount;
}

// After each grab: Ctrl-C and the callback (told the frames recorded, this one included) first, with
// the GIL (an exception of either stops the series as Ctrl-C does, and is raised once the file is
// finished; it is only fetched, nothing allocated), then the page, without it.
bool recordPythonFrame(void *context, uint32_t index, const CameraFrame *frame, QCam_Err status) {
    PythonRecording *recording = static_cast<PythonRecording *>(context);
    keepRoomForTheClose(recording, index);
    bool last = index + 1 == recording->pages.frameCount;
    bool stop = false;
    if (!last) {
        py::gil_scoped_acquire held;
        insideRecording = true;
        stop = PyErr_CheckSignals() != 0;
        if (!stop && recording->progress != Py_None) {
            PyObject *answer = PyObject_CallFunction(recording->progress, "I", index + 1);
            stop = answer == nullptr;
            Py_XDECREF(answer);
        }
        insideRecording = false;
        if (stop) {
            PyErr_Fetch(&recording->run->interruption[0], &recording->run->interruption[1],
                        &recording->run->interruption[2]);
        }
    }
    return recordFrame(&recording->pages, index, frame, status, last || stop) && !stop;
}

// A series grabbed into one frame's buffer, each frame written to path as it comes. As runGrab: the
// GIL released while the driver works, the texts kept in one block taken before the load and logged
// through emit once the camera is closed, no C++ allocation from the load to the close.
py::dict runRecord(long long position, py::object uniqueId, uint32_t frameCount, const std::string &path,
                   bool overwrite, bool progressWanted, const py::object &emit, const py::object &progress,
                   const py::object &settings) {
    refuseInsideRecording();
    if (forkedDuringGrab) {
        return refusedAfterFork();
    }
    GrabRequest request{};
    // Copied while the GIL is held, as runGrab's: the run reads it without.
    std::string settingsText = settings.is_none() ? std::string() : settings.cast<std::string>();
    request.settings = settingsText.empty() ? nullptr : settingsText.c_str();
    chooseCamera(&request, position, uniqueId);
    request.cameraNumberBase = 1;
    request.frameCount = frameCount > 0 ? frameCount : 1;
    request.progress = progressWanted ? progressSink : discardMessage;
    request.allocSeriesZeroed = allocateForRun;
    request.reuseOneFrameBuffer = true;
    request.afterFrame = recordPythonFrame;

    PythonRun run{};
    OwnedTexts ownedTexts{&run.texts};
    PythonRecording recording{};
    recording.run = &run;
    recording.progress = progress.ptr();
    recording.textsBounded = request.frameCount > recordingTextFrames;
    request.afterFrameContext = &recording;
    CameraFrame frame{};
    GrabOutcome outcome{};
    startFrameRecording(&recording.pages, path.c_str(), overwrite, request.frameCount, &outcome);
    bool handedBack = false;
    bool saved = false;
    bool textsKept = false;
    {
        py::gil_scoped_release released;
        ++runsUnderWay;
        {
            std::lock_guard<std::mutex> serialised(runLock);
            textsKept = reserveGrabTexts(&keptTexts, recording.textsBounded ? recordingTextFrames : request.frameCount);
            if (textsKept) {
                GrabFrontEnd frontEnd{};
                frontEnd.sink = failureSink;
                frontEnd.allocZeroed = nullptr;  // the one frame's buffer comes from allocSeriesZeroed
                frontEnd.fail = keepFailure;
                frontEnd.acceptLoadedDriver = true;
                frontEnd.context = &run;
                handedBack = runGrabRequest(&frontEnd, &request, &frame, &outcome);
                saved = finishFrameRecording(&recording.pages, outcome.closeStatus);
                run.texts = keptTexts;
                keptTexts = GrabTexts{};
            }
        }
        --runsUnderWay;
    }
    if (!textsKept) {
        finishFrameRecording(&recording.pages, qerrSuccess);  // nothing was opened or written
        releaseFrameRecording(&recording.pages);
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }

    // From here the camera is closed: an exception may leave, and the buffer and texts go with it.
    std::unique_ptr<void, BlockRelease> block(handedBack ? outcome.buffer : nullptr);
    struct PagesRelease {
        FrameRecording *pages;
        ~PagesRelease() { releaseFrameRecording(pages); }
    } pagesRelease{&recording.pages};
    if (run.interruption[0] != nullptr) {
        flushMessages(&run.texts, emit);
        PyErr_Restore(run.interruption[0], run.interruption[1], run.interruption[2]);
        throw py::error_already_set();
    }
    py::list failed;
    for (uint32_t k = 0; k < recording.pages.failedGrabs; ++k) {
        failed.append(recording.pages.failedIndices[k]);
    }

    py::dict result = runEnded(outcome, handedBack, run);
    result["frames_grabbed"] = outcome.framesGrabbed;
    result["frames_written"] = recording.pages.pagesWritten;
    result["failed_grabs"] = failed;
    result["close_status"] = outcome.closeStatus;
    result["save_error"] = handedBack && !saved ? py::object(py::str(recording.pages.message)) : py::object(py::none());
    flushMessages(&run.texts, emit);
    if (recording.framesUntold > 0) {
        emit(static_cast<int>(logWarning),
             py::str("tavik_grab: The texts of " + std::to_string(recording.framesUntold) +
                     " later frames were not kept; the summary's failed_grabs names every failed grab."));
    }
    return result;
}
#endif

// The core's rules of the settings' forms, so that the package refuses what the other front ends
// refuse, in their words: None when the pair, or the whole text, is well formed; else the reason.
py::object settingRefusal(const std::string &name, const std::string &value) {
    char error[settingsErrorSize];
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        return py::str("a setting's name or value holds a NUL character");
    }
    if (checkSetting(name.data(), name.size(), value.data(), value.size(), error, sizeof error)) {
        return py::none();
    }
    return py::str(error);
}

py::object settingsTextRefusal(const std::string &text) {
    char error[settingsErrorSize];
    if (text.find('\0') != std::string::npos) {
        return py::str("the settings text holds a NUL character");
    }
    if (checkSettingsText(text.c_str(), error, sizeof error)) {
        return py::none();
    }
    return py::str(error);
}

}  // namespace

PYBIND11_MODULE(_tavik_grab, module) {
    module.doc() = "The grab sequence of tavik_grab for Python; use the package tavik_grab, not this module.";
    // A child forked while another thread grabbed inherits runLock held by a thread it does not have:
    // it must refuse to grab rather than wait for good.
    pthread_atfork(nullptr, nullptr, afterForkInChild);
    module.def("run_grab", &runGrab, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("list_only"),
               py::arg("progress_wanted"), py::arg("as_series"), py::arg("settings"), py::arg("emit"));
    module.def("driver_info", &driverInfo, py::arg("emit"));
    module.def("setting_refusal", &settingRefusal, py::arg("name"), py::arg("value"));
    module.def("settings_text_refusal", &settingsTextRefusal, py::arg("text"));
    module.def("request_refusal", &requestRefusal, py::arg("given"));
    module.def("command_line_refusal", &commandLineRefusal, py::arg("options"));
    module.attr("__version__") = TAVIK_VERSION_TEXT;
    module.attr("FRAME_INFO_FIELDS") = frameInfoFieldNames();
#ifdef TAVIK_HAVE_FRAMEFILE
    module.def("run_record", &runRecord, py::arg("position"), py::arg("unique_id"), py::arg("frames"), py::arg("path"),
               py::arg("overwrite"), py::arg("progress_wanted"), py::arg("emit"), py::arg("progress"),
               py::arg("settings"));
    module.def("check_save", &checkSave, py::arg("path"), py::arg("frames"), py::arg("overwrite"));
    module.def("save_frames", &saveFrames, py::arg("path"), py::arg("frames"), py::arg("infos"), py::arg("overwrite"));
#endif
}
