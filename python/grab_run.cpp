// One run of the sequence for Python: its record, its front end, the camera asked for, and how it ended.
#include "grab_run.h"

#include <stdio.h>
#include <string.h>

#include "camera_session.h"
#include "frame_memory.h"
#include "run_ends.h"
#include "run_lock.h"

namespace py = pybind11;

namespace {

// Returns, as the console's does: the sequence closes the camera and ends, and the text becomes the
// exception raised once the run is over.
void keepFailure(void *context, const char *message) {
    PythonRun *run = static_cast<PythonRun *>(context);
    // The text is copied into the run's own array, cut to fit if longer. The "%s" keeps a percent
    // sign in the message from being read as a format.
    snprintf(run->failure, sizeof run->failure, "%s", message);
    size_t length = strlen(run->failure);
    // Strips every line end from the tail, so "failed\n\n" becomes "failed"; the length test stops
    // an empty text, or one of line ends alone, from reading before the array.
    while (length > 0 && run->failure[length - 1] == '\n') {
        run->failure[--length] = '\0';
    }
}

// The context is unused. A block made here must go back through releaseFrameMemory, as
// BlockRelease does.
void *allocateForRun(void *, size_t byteCount) {
    return allocateFrameMemory(byteCount);
}

}  // namespace

// The front end holds only a pointer to run, so run must outlive the sequence. keepFailure casts
// the context back to PythonRun, so nothing else may be stored there.
GrabFrontEnd pythonFrontEnd(PythonRun *run) {
    GrabFrontEnd frontEnd{};
    frontEnd.sink = failureSink;
    frontEnd.allocZeroed = allocateForRun;
    frontEnd.fail = keepFailure;
    frontEnd.acceptLoadedDriver = true;
    frontEnd.context = run;
    return frontEnd;
}

py::object endName(RunEnd end) {
    const RunEndRow *row = runEndRow(end);
    return row != nullptr ? py::object(py::str(row->name)) : py::object(py::none());
}

// unique_ptr calls this only for a block it still holds: a null one is skipped, and so is one that
// runGrab has released to frameArray.
void BlockRelease::operator()(void *block) const {
    releaseFrameMemory(block);
}

py::dict refusedAt(GrabStep step, const std::string &message) {
    py::dict refused;
    refused["end"] = endName(runEndOfStep(step));
    refused["status"] = py::none();
    refused["message"] = message;
    return refused;
}

py::dict refusedAfterFork() {
    py::dict refused;
    refused["end"] = endName(runEndForked);
    refused["message"] = forkedMessage;
    return refused;
}

// A unique_id wins over any position. With neither, the request is left untouched, so the caller
// must pass one that is zeroed. An id that does not fit in 64 signed bits throws from the cast,
// before the run lock is taken.
void chooseCamera(GrabRequest *request, long long position, const py::object &uniqueId) {
    if (!uniqueId.is_none()) {
        request->choice = chooseUniqueId;
        request->uniqueId = uniqueId.cast<int64_t>();
    } else if (position >= 0) {
        request->choice = chooseListPosition;
        request->cameraPosition = static_cast<uint32_t>(position);
    }
}

py::dict runEnded(const GrabOutcome &outcome, bool handedBack, const PythonRun &run) {
    py::dict result;
    result["end"] = endName(runEndOfOutcome(&outcome));
    if (outcome.end == grabEndedByFailure) {
        // A failed allocation is the one step whose status is not the driver's, so it reports
        // None; ends other than a failure get no status key at all.
        bool driverStatus = outcome.failedStep != grabStepAllocation;
        result["status"] = driverStatus ? py::object(py::int_(outcome.failedStatus)) : py::object(py::none());
    }
    if (!handedBack) {
        result["message"] = py::str(run.failure);
    }
    return result;
}

// The session is looked up here, under the run lock, not before it. When badSession is set the
// outcome was never filled, so callers test the flag before they read it.
bool runOnSessionOrAlone(const GrabFrontEnd *frontEnd, const GrabRequest *request, CameraFrame *frames,
                         GrabOutcome *outcome, uint32_t session, bool *badSession) {
    *badSession = false;
    if (session == 0) {
        return runGrabSequence(frontEnd, request, frames, outcome);
    }
    CameraSession *open = findCameraSession(session);
    if (open == nullptr) {
        *badSession = true;
        return false;
    }
    return grabOnCameraSession(open, frontEnd, request, frames, outcome);
}

py::dict badSessionEnd() {
    py::dict result;
    result["end"] = endName(runEndBadSession);
    result["status"] = py::none();
    result["message"] = withoutLineEnd(runEndRow(runEndBadSession)->text);
    return result;
}
