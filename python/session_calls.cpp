// tavik_grab's camera sessions: the open and close, the background stream's frames, the features, each a call of the package's Session.
#include "session_calls.h"

#include <pybind11/numpy.h>

#include <stdint.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "camera_session.h"
#include "frame_array.h"
#include "frame_memory.h"
#include "grab_frames.h"
#include "grab_run.h"
#include "run_lock.h"

namespace py = pybind11;

namespace {

// A wait for frames gives Python's signal handlers a turn this often: Ctrl-C ends it within this.
constexpr uint32_t waitSliceMs = 50;
// The features a listing reads at most: more than any camera's description we know holds.
constexpr uint32_t mostFeatures = 4096;

// The shape every successful call returns: "end" is None, and the caller adds its own keys. The
// failure dicts built below put an end's name there instead, so Python tells the two apart by this
// one key.
py::dict done() {
    py::dict result;
    result["end"] = py::none();
    return result;
}

py::dict failed(const SessionFailure &failure) {
    py::dict result;
    result["end"] = endName(failure.end);
    // The driver's code is passed on only when it is an error; qerrSuccess becomes None, so a
    // failure found without the driver shows no misleading status.
    result["status"] = failure.status != qerrSuccess ? py::object(py::int_(failure.status)) : py::object(py::none());
    result["message"] = withoutLineEnd(failure.text);
    return result;
}

// For refusals decided in this file, before the session's own calls are asked. The text is cut to
// fit the failure's buffer and then takes the same path as the others through failed.
py::dict failedWith(RunEnd end, const char *text) {
    SessionFailure failure{};
    failure.end = end;
    snprintf(failure.text, sizeof failure.text, "%s", text);
    return failed(failure);
}

// Starts from done, so "end" is None even for a stream that has ended early; that shows in
// "running" and in "stream_status", which holds the raw code and is not turned into None on
// success.
py::dict stateDict(const SessionStreamState &state) {
    py::dict result = done();
    result["running"] = state.running;
    result["streamed"] = state.streamed;
    result["delivered"] = state.delivered;
    result["lost_by_camera"] = state.lostByCamera;
    result["dropped_by_ring"] = state.droppedByRing;
    result["failed_frames"] = state.failedFrames;
    result["in_ring"] = state.inRing;
    result["ring_frames"] = state.ringFrames;
    result["newest_sequence"] = state.newestSequence;
    result["stream_status"] = state.status;
    return result;
}

// How the stream's thread ended, when it ended early: the failure to raise, else none.
bool streamEnded(CameraSession *session, SessionFailure *failure) {
    // A running stream is never reported as ended: failure is filled only once the snapshot shows
    // the stream stopped, so callers may use it only after a true answer.
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    return !state.running && sessionStreamEndFailure(&state, failure);
}

// Takes a fresh snapshot at each call, since the waits ask after every slice whether more frames
// can still come.
bool streamRunning(CameraSession *session) {
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    return state.running;
}

// The session of id with the GIL held, or null: closed, never opened, or the parent's in a forked child.
CameraSession *sessionOf(uint32_t id) {
    return findCameraSession(id);
}

// Carries openSession's arguments through the void pointer that runLockedWithTexts hands on, and
// the opened session back. The pointers lead to locals of openSession, which outlive the work
// because it is run before runLockedWithTexts returns.
struct OpenUnderLock {
    const GrabRequest *request;
    PythonRun *run;
    GrabOutcome *outcome;
    CameraSession *session;
};

// Runs with the GIL released and the run lock held, so it must touch no Python object; the outcome
// is turned into a dict only after the lock is let go.
void openUnderLock(void *context) {
    OpenUnderLock *open = static_cast<OpenUnderLock *>(context);
    const GrabFrontEnd frontEnd = pythonFrontEnd(open->run);
    open->session = openCameraSession(&frontEnd, open->request, open->outcome);
}

struct CloseUnderLock {
    uint32_t id;
    bool found;
    QCam_Err status;
};

void closeUnderLock(void *context) {
    CloseUnderLock *close = static_cast<CloseUnderLock *>(context);
    // Looked up here, not before the lock is taken, so that no other run under the lock comes
    // between finding the session and closing it. An unknown id leaves found false.
    CameraSession *session = findCameraSession(close->id);
    close->found = session != nullptr;
    close->status = closeCameraSession(session, failureSink);
}

// Set at the interpreter's exit, before the package closes every session: a wait of another thread
// (a daemon's) ends at its next slice, so that it leaves its call while the interpreter still runs.
std::atomic<bool> sessionsEnding{false};

// Waits with the GIL released for up to timeoutMs (< 0: for good) in slices, until ready answers
// true; Python's signal handlers run between slices, and what they raise leaves as the exception.
// False, also when the interpreter's exit ends the wait.
template <typename Ready>
bool waitInSlices(long long timeoutMs, Ready ready) {
    // With a slice of 0 a positive timeout would never shrink, and the loop below would spin
    // without end.
    static_assert(waitSliceMs > 0, "a slice waits");
    long long left = timeoutMs;
    for (;;) {
        if (sessionsEnding) {
            return false;
        }
        // A timeout of 120 is waited as 50, 50 and 20 ms. A negative one takes the full slice each
        // time and is never reduced below, so it ends only by ready, a signal handler's exception
        // or the interpreter's exit.
        const uint32_t slice = left < 0 || left > waitSliceMs ? waitSliceMs : static_cast<uint32_t>(left);
        // Released and taken again by hand: a daemon thread taking the GIL back while the interpreter
        // finalizes is unwound from here, which a guard's destructor (noexcept) would turn into an abort.
        PyThreadState *released = PyEval_SaveThread();
        // ready runs without the GIL here, so what it captures must be plain C++ data.
        const bool got = ready(slice);
        PyEval_RestoreThread(released);
        if (got) {
            return true;
        }
        // Comes after the check of got, so frames that have arrived are returned before a handler
        // can raise. Python runs its handlers on the main thread only; on another thread this
        // finds nothing to do.
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
        if (left >= 0) {
            left -= slice;
            if (left <= 0) {
                // One last look without waiting, for what came while the GIL was taken back and
                // the handlers ran. Unlike the calls above, this one is made with the GIL held.
                return ready(0);
            }
        }
    }
}

}  // namespace

// Refuses first, then fills the request from the Python objects while the GIL is held, opens under
// the run lock, and logs the kept texts before building the result. The id, camera and image size
// are added only when a session was opened; otherwise the dict tells just how the run ended.
py::dict openSession(long long position, py::object uniqueId, const py::object &settings, bool progressWanted,
                     const py::object &emit) {
    refuseInsideRecording();
    if (forkedDuringGrab()) {
        return refusedAfterFork();
    }
    GrabRequest request{};
    std::string settingsText = settings.is_none() ? std::string() : settings.cast<std::string>();
    // Null stands for no settings, whether None or an empty text was given. The pointer leads into
    // settingsText, which must therefore live until the run is over.
    request.settings = settingsText.empty() ? nullptr : settingsText.c_str();
    chooseCamera(&request, position, uniqueId);
    request.cameraNumberBase = 1;
    request.progress = progressWanted ? progressSink : discardMessage;
    PythonRun run{};
    // Holds the address, not the block: the run fills run.texts later, and the block is released
    // even when emit raises.
    OwnedTexts ownedTexts{&run.texts};
    GrabOutcome outcome{};
    OpenUnderLock open{&request, &run, &outcome, nullptr};
    // False means the texts' block could not be had and the open was never tried, so outcome says
    // nothing and the refusal is made here.
    if (!runLockedWithTexts(1, openUnderLock, &open, &run.texts)) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    flushMessages(&run.texts, emit);
    py::dict result = runEnded(outcome, open.session != nullptr, run);
    if (open.session != nullptr) {
        const CameraListEntry &camera = *cameraSessionCamera(open.session);
        result["id"] = cameraSessionId(open.session);
        result["camera"] = py::make_tuple(camera.cameraId, camera.cameraType, camera.uniqueId, camera.isOpen);
        result["image_size"] = cameraSessionImageSize(open.session);
    }
    return result;
}

py::dict closeSession(uint32_t id, const py::object &emit) {
    GrabTexts texts{};
    OwnedTexts ownedTexts{&texts};
    CloseUnderLock close{id, false, qerrSuccess};
    if (!runLockedWithTexts(1, closeUnderLock, &close, &texts)) {
        // pybind11 raises this as MemoryError in Python; the close was not tried, so the session
        // is as it was.
        throw std::bad_alloc();
    }
    flushMessages(&texts, emit);
    py::dict result = done();
    // Closing an id that names no session is no failure: "end" stays None and "closed" is False.
    // The driver's own answer is passed on in "close_status" without changing "end".
    result["closed"] = close.found;
    result["close_status"] = close.status;
    return result;
}

void endSessionWaits() {
    // Nothing in this file clears the flag again: from here on a take or peek that gets as far as
    // its wait ends as a bad session. It only sets the flag and does not wait for the waiters to
    // leave.
    sessionsEnding = true;
}

uint32_t closeEverySession() {
    // Released so that threads still in a wait can take the GIL back and leave their calls while
    // the cameras are being closed.
    py::gil_scoped_release released;
    return closeEveryCameraSession();
}

py::dict startSessionStream(uint32_t id, uint32_t ringFrames, bool stream) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionStreamOptions options{};
    options.ringFrames = ringFrames;
    // The caller's flag is turned round: stream false asks for one acquisition per frame.
    options.oneAcquisitionPerFrame = !stream;
    SessionFailure failure{};
    bool started;
    {
        py::gil_scoped_release released;
        started = startCameraSessionStream(session, &options, &failure);
    }
    return started ? done() : failed(failure);
}

py::dict stopSessionStream(uint32_t id) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionStreamState state{};
    bool stopped;
    {
        py::gil_scoped_release released;
        stopped = stopCameraSessionStream(session, &state);
    }
    // Built from the state the stop itself filled in, so the counts belong to the stream that was
    // stopped and need no second query.
    py::dict result = stateDict(state);
    result["stopped"] = stopped;
    return result;
}

py::dict sessionStreamState(uint32_t id) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    return stateDict(state);
}

// Takes all count frames or none. The checks and the memory come first, then the wait, and only
// when the ring holds enough are frames taken out and handed to Python as one array with matching
// lists of records and sequences.
py::dict takeSessionFrames(uint32_t id, uint32_t count, long long timeoutMs) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    // Only a session without a ring is refused. A stream that has stopped but kept its ring
    // passes, so the frames left in it can still be taken.
    if (!state.running && state.ringFrames == 0) {
        return failedWith(runEndNotStreaming, runEndRow(runEndNotStreaming)->text);
    }
    // A ring of 8 can never hold 9 frames at once, so such a wait could not be met while the
    // stream runs.
    if (count == 0 || count > state.ringFrames) {
        return failedWith(runEndBadArgument, "tavik_grab: frames(n) takes 1 to the ring's frames");
    }
    // Every byte of memory before a frame leaves the ring: a failure here leaves the ring as it was.
    const size_t imageSize = cameraSessionImageSize(session);
    // Keeps imageSize * count from wrapping round to a block too small. With a 32-bit size_t and
    // images of 2000000 bytes, 2147 frames pass and 2148 are refused. The test for 0 guards the
    // division.
    if (imageSize != 0 && count > SIZE_MAX / imageSize) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    std::unique_ptr<void, BlockRelease> block(allocateFrameMemory(imageSize * count));
    std::vector<SessionFrame> records(count);
    std::vector<CameraFrame> frames(count);
    std::vector<QCam_Err> statuses(count);
    if (block == nullptr) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    uint32_t inRing = 0;
    // The answer is not used: the wait also ends when the stream stops, so inRing, kept from the
    // last slice, decides below.
    waitInSlices(timeoutMs, [&](uint32_t slice) {
        inRing = waitForCameraSessionFrames(session, count, slice);
        return inRing >= count || !streamRunning(session);
    });
    // Asked before the session is touched again, since at the interpreter's exit it may already be
    // closed.
    if (sessionsEnding) {
        return badSessionEnd();
    }
    if (inRing < count) {
        SessionFailure failure{};
        // An early end of the stream is reported in preference to a timeout, as it is the reason
        // the frames did not come. With 5 of 8 frames there, the timeout names both numbers and
        // the 5 stay in the ring.
        if (!streamEnded(session, &failure)) {
            sessionTimeoutFailure(timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0, inRing, count, &failure);
        }
        return failed(failure);
    }
    const uint32_t taken = takeCameraSessionFrames(session, count, records.data(), block.get());
    const CameraListEntry &camera = *cameraSessionCamera(session);
    py::list infos;
    py::list sequences;
    for (uint32_t k = 0; k < taken; ++k) {
        frames[k] = records[k].frame;
        statuses[k] = records[k].status;
        infos.append(frameTuple(records[k].frame, camera, records[k].status, qerrSuccess, records[k].stamp));
        sequences.append(records[k].sequence);
    }
    FrameWarnings warnings;
    py::array array;
    // release gives the block up to frameArray, so this function must not use or free it
    // afterwards, whatever the answer. The number taken is passed, not count, so that array and
    // lists agree.
    if (!frameArray(block.release(), imageSize, frames.data(), statuses.data(), taken, true, &warnings, &array)) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    py::dict result = done();
    result["frames"] = array;
    result["records"] = infos;
    result["sequences"] = sequences;
    return result;
}

// Follows the same path as takeSessionFrames for a single frame, but asks by sequence number
// instead of a count, so there is no count to check against the ring.
py::dict peekSessionFrame(uint32_t id, uint64_t afterSequence, long long timeoutMs) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    if (!state.running && state.ringFrames == 0) {
        return failedWith(runEndNotStreaming, runEndRow(runEndNotStreaming)->text);
    }
    const size_t imageSize = cameraSessionImageSize(session);
    std::unique_ptr<void, BlockRelease> block(allocateFrameMemory(imageSize));
    if (block == nullptr) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    SessionFrame record{};
    bool peeked = false;
    // The session, record and block are handed in anew at each slice; they may be read only once
    // peeked is true.
    waitInSlices(timeoutMs, [&](uint32_t slice) {
        peeked = peekCameraSessionFrame(session, afterSequence, slice, &record, block.get());
        return peeked || !streamRunning(session);
    });
    if (sessionsEnding) {
        return badSessionEnd();
    }
    if (!peeked) {
        SessionFailure failure{};
        if (!streamEnded(session, &failure)) {
            sessionTimeoutFailure(timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0, 0, 1, &failure);
        }
        return failed(failure);
    }
    FrameWarnings warnings;
    py::array array;
    const CameraFrame frame = record.frame;
    const QCam_Err status = record.status;
    if (!frameArray(block.release(), imageSize, &frame, &status, 1, false, &warnings, &array)) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    py::dict result = done();
    result["frame"] = array;
    result["record"] = frameTuple(frame, *cameraSessionCamera(session), status, qerrSuccess, record.stamp);
    result["sequence"] = record.sequence;
    return result;
}

py::dict getSessionFeature(uint32_t id, const std::string &name) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    char value[sessionFeatureValueBytes];
    SessionFailure failure{};
    bool read;
    {
        py::gil_scoped_release released;
        read = getCameraSessionFeature(session, name.c_str(), value, sizeof value, &failure);
    }
    if (!read) {
        return failed(failure);
    }
    // The value was read into a local buffer without the GIL; the Python text is made from it only
    // now that the GIL is held again.
    py::dict result = done();
    result["value"] = py::str(value);
    return result;
}

py::dict setSessionFeatures(uint32_t id, const std::string &settings) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    SessionFailure failure{};
    bool set;
    {
        py::gil_scoped_release released;
        set = setCameraSessionFeatures(session, settings.c_str(), &failure);
    }
    return set ? done() : failed(failure);
}

py::dict listSessionFeatures(uint32_t id) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    std::vector<TavikFeature> features(64);
    SessionFailure failure{};
    uint32_t count = 0;
    // Lists again with more room while count exceeds it. For 100 features the first pass has room
    // for 64, the second for 100. For 5000 the second pass has 4096 and the loop stops there.
    for (;;) {
        bool listed;
        {
            py::gil_scoped_release released;
            listed = listCameraSessionFeatures(session, features.data(), static_cast<uint32_t>(features.size()),
                                               &count, &failure);
        }
        if (!listed) {
            return failed(failure);
        }
        if (count <= features.size() || features.size() >= mostFeatures) {
            break;
        }
        features.resize(count < mostFeatures ? count : mostFeatures);
    }
    py::list listed;
    // At the cap count can still be larger than the vector, so only the entries that exist are
    // read.
    const uint32_t filled = count < features.size() ? count : static_cast<uint32_t>(features.size());
    for (uint32_t k = 0; k < filled; ++k) {
        const TavikFeature &feature = features[k];
        // A feature without a range gives None for both limits, so that the numbers in its fields
        // are not taken for real bounds.
        const bool ranged = feature.hasRange != 0;
        listed.append(py::make_tuple(py::str(feature.name), feature.type, (feature.access & tavikFeatureReadable) != 0,
                                     (feature.access & tavikFeatureWritable) != 0,
                                     ranged ? py::object(py::float_(feature.minimum)) : py::object(py::none()),
                                     ranged ? py::object(py::float_(feature.maximum)) : py::object(py::none()),
                                     py::str(feature.unit)));
    }
    py::dict result = done();
    result["features"] = listed;
    return result;
}

py::dict executeSessionFeature(uint32_t id, const py::object &name) {
    CameraSession *session = sessionOf(id);
    if (session == nullptr) {
        return badSessionEnd();
    }
    // Converted while the GIL is held, because the call below runs without it and may not touch
    // name.
    std::string command = name.is_none() ? std::string() : name.cast<std::string>();
    SessionFailure failure{};
    bool executed;
    {
        py::gil_scoped_release released;
        // None goes on as a null pointer and not as an empty text, so the session's call can tell
        // the two apart.
        executed = executeCameraSessionFeature(session, name.is_none() ? nullptr : command.c_str(), &failure);
    }
    return executed ? done() : failed(failure);
}
