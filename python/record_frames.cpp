// tavik_grab's recording: a series grabbed into a few frames' memory, each frame written to its file as it comes.
#include "record_frames.h"

#include <memory>
#include <string>

#include "frame_page_writer.h"
#include "frame_recording.h"
#include "frame_saving.h"
#include "grab_run.h"
#include "grab_sequence.h"
#include "run_lock.h"

namespace py = pybind11;

namespace {

// A recording of any length keeps the texts of this many frames at most, so that its memory does not
// grow with the series: the keeper is sized for them, the banner's and the close's texts always kept.
constexpr uint32_t recordingTextFrames = 64;

// A recording's state between its frames: the pages, Python's callback, and where the keeper stood
// after the last frame's texts.
struct PythonRecording {
    PythonRun *run;
    FrameRecording pages;
    FramePageWriter *writer;  // on a stream: the pages written on its thread; null: in the hook
    PyObject *progress;  // borrowed from the caller's frame, which outlives the run; None: no callback
    bool textsBounded;   // more frames than recordingTextFrames: later frames' texts may be let go
    size_t textMark;
    size_t entryMark;
    uint32_t framesUntold;  // frames whose texts were let go
};

// After frame index's texts went into the keeper: they are let go when keeping them would leave less
// room than another frame's and the close's texts take, so that the close's failure is never cut.
void keepRoomForTheClose(PythonRecording *recording, uint32_t index) {
    GrabTexts *texts = lockedRunTexts();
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
// finished; it is only fetched, nothing allocated), then the page, without it: queued for the
// writer's thread when the stream lends the buffer, else written here.
bool recordPythonFrame(void *context, const TakenFrame *taken) {
    PythonRecording *recording = static_cast<PythonRecording *>(context);
    const uint32_t index = taken->index;
    keepRoomForTheClose(recording, index);
    bool last = index + 1 == recording->pages.frameCount;
    bool stop = false;
    if (!last) {
        py::gil_scoped_acquire held;
        markInsideRecording(true);
        stop = PyErr_CheckSignals() != 0;
        if (!stop && recording->progress != Py_None) {
            PyObject *answer = PyObject_CallFunction(recording->progress, "I", index + 1);
            stop = answer == nullptr;
            Py_XDECREF(answer);
        }
        markInsideRecording(false);
        if (stop) {
            PyErr_Fetch(&recording->run->interruption[0], &recording->run->interruption[1],
                        &recording->run->interruption[2]);
        }
    }
    if (taken->bufferLent) {
        return queueFramePage(recording->writer, taken) && !stop;
    }
    return recordFrame(&recording->pages, index, taken->frame, taken->status, &taken->stamp, last || stop) && !stop;
}

// What the recording runs under the lock: the grab, then the file finished while its last page is
// still in the run's buffer.
struct RecordUnderLock {
    const GrabRequest *request;
    PythonRun *run;
    PythonRecording *recording;
    CameraFrame *frame;
    GrabOutcome *outcome;
    bool handedBack;
    bool saved;
    uint32_t session;  // a camera session's id, 0: the one-call recording
    bool badSession;
};

void recordUnderLock(void *context) {
    RecordUnderLock *record = static_cast<RecordUnderLock *>(context);
    const GrabFrontEnd frontEnd = pythonFrontEnd(record->run);
    record->handedBack = runOnSessionOrAlone(&frontEnd, record->request, record->frame, record->outcome,
                                             record->session, &record->badSession);
    stopFramePageWriter(record->recording->writer);
    record->recording->writer = nullptr;
    record->saved = finishFrameRecording(&record->recording->pages, record->outcome->closeStatus);
}

}  // namespace

py::dict runRecord(long long position, py::object uniqueId, uint32_t frameCount, const std::string &path,
                   bool overwrite, bool progressWanted, const py::object &emit, const py::object &progress,
                   const py::object &settings, bool stream, uint32_t session, uint32_t timeoutMs) {
    refuseInsideRecording();
    if (forkedDuringGrab()) {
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
    request.reuseOneFrameBuffer = true;
    request.oneAcquisitionPerFrame = !stream;
    request.streamTimeoutMs = timeoutMs;
    request.afterFrame = recordPythonFrame;

    PythonRun run{};
    OwnedTexts ownedTexts{&run.texts};
    run.frameCount = request.frameCount;
    PythonRecording recording{};
    recording.run = &run;
    recording.progress = progress.ptr();
    recording.textsBounded = request.frameCount > recordingTextFrames;
    request.afterFrameContext = &recording;
    CameraFrame frame{};
    GrabOutcome outcome{};
    // The file opened before the lock and the driver: what the file system refuses, it refuses
    // before a camera is touched, as the package's refusal of its kind.
    const FrameFileCheck refusal =
        startFrameRecording(&recording.pages, path.c_str(), overwrite, request.frameCount, &outcome);
    if (refusal != frameFileCheckPassed) {
        py::dict refused;
        refused["refused"] = true;
        refused["end"] = runEndRow(saveRefusalEnd(refusal))->name;
        refused["message"] = py::str(recording.pages.message);
        return refused;
    }
    recording.pages.settings = request.settings;
    // The writer's thread and the queue its buffers come back by, taken before the driver is loaded;
    // without them the pages are written in the hook, nothing lent.
    struct HandBackRelease {
        FrameHandBack *handBack;
        ~HandBackRelease() { releaseFrameHandBack(handBack); }
    } handBack{createFrameHandBack(streamRingBuffers)};
    recording.writer = startFramePageWriter(&recording.pages, handBack.handBack);
    request.handBack = recording.writer != nullptr ? handBack.handBack : nullptr;
    // Stopped (if the run has not stopped it) before the queue goes, whatever leaves this function.
    struct WriterStop {
        PythonRecording *recording;
        ~WriterStop() {
            stopFramePageWriter(recording->writer);
            recording->writer = nullptr;
        }
    } writerStop{&recording};
    RecordUnderLock record{&request, &run, &recording, &frame, &outcome, false, false, session, false};
    if (!runLockedWithTexts(recording.textsBounded ? recordingTextFrames : request.frameCount, recordUnderLock, &record,
                            &run.texts)) {
        stopFramePageWriter(recording.writer);
        recording.writer = nullptr;
        finishFrameRecording(&recording.pages, qerrSuccess);  // nothing was opened or written
        releaseFrameRecording(&recording.pages);
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    const bool handedBack = record.handedBack;
    const bool saved = record.saved;
    if (record.badSession) {
        releaseFrameRecording(&recording.pages);
        return badSessionEnd();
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
    const uint32_t bound = frameRecordingFailedIndexBound;
    const uint32_t named = recording.pages.failedGrabs < bound ? recording.pages.failedGrabs : bound;
    for (uint32_t k = 0; k < named; ++k) {
        failed.append(recording.pages.failedIndices[k]);
    }

    py::dict result = runEnded(outcome, handedBack, run);
    result["frames_grabbed"] = outcome.framesGrabbed;
    result["frames_written"] = recording.pages.pagesWritten;
    result["failed_grabs"] = failed;
    result["failed_grab_count"] = recording.pages.failedGrabs;
    result["close_status"] = outcome.closeStatus;
    result["lost_frames"] = outcome.lostFrames;
    result["stream_status"] = outcome.streamStatus;
    result["save_error"] = handedBack && !saved ? py::object(py::str(recording.pages.message)) : py::object(py::none());
    flushMessages(&run.texts, emit);
    if (recording.framesUntold > 0) {
        emit(static_cast<int>(logWarning),
             py::str("tavik_grab: The texts of " + std::to_string(recording.framesUntold) +
                     " later frames were not kept; the summary's failed_grab_count counts every failed grab."));
    }
    return result;
}
