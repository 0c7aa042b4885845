// tavik_grab's grab and camera list: one run of the sequence, its frames as one NumPy array.
#include "grab_frames.h"

#include <pybind11/numpy.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "frame_array.h"
#include "frame_fields.h"
#include "grab_run.h"
#include "camera_session.h"
#include "grab_sequence.h"
#include "run_lock.h"

namespace py = pybind11;

namespace {

// After each frame of a series, with the camera open: only Python's signal handlers run here
// (Ctrl-C among them); what they raise stops the series, and is raised once the camera is closed.
// The texts wait until then, so that no logging handler runs while the camera is held. Nothing is
// allocated: the exception is only fetched. After the last frame nothing is left to stop.
bool continueSeries(void *context, const TakenFrame *taken) {
    PythonRun *run = static_cast<PythonRun *>(context);
    if (taken->index + 1 >= run->frameCount) {
        return true;
    }
    py::gil_scoped_acquire held;
    if (PyErr_CheckSignals() == 0) {
        return true;
    }
    PyErr_Fetch(&run->interruption[0], &run->interruption[1], &run->interruption[2]);
    return false;
}

void flushWarnings(const FrameWarnings &warnings, const py::object &emit) {
    for (const std::string &warning : warnings) {
        emit(static_cast<int>(logWarning), py::str(warning));
    }
}

py::tuple cameraTuple(const CameraListEntry &entry) {
    return py::make_tuple(entry.cameraId, entry.cameraType, entry.uniqueId, entry.isOpen);
}

// What the grab runs under the lock.
struct GrabUnderLock {
    const GrabRequest *request;
    PythonRun *run;
    CameraFrame *frames;
    GrabOutcome *outcome;
    bool handedBack;
    uint32_t session;  // a camera session's id, 0: the one-call grab
    bool badSession;
};

void grabUnderLock(void *context) {
    GrabUnderLock *grab = static_cast<GrabUnderLock *>(context);
    const GrabFrontEnd frontEnd = pythonFrontEnd(grab->run);
    grab->handedBack = runOnSessionOrAlone(&frontEnd, grab->request, grab->frames, grab->outcome, grab->session,
                                           &grab->badSession);
}

}  // namespace

// FrameInfo's values in the order of the core's table of fields (FRAME_INFO_FIELDS), as the record holds them.
py::tuple frameTuple(const CameraFrame &frame, const CameraListEntry &camera, QCam_Err grabStatus,
                     QCam_Err closeStatus, const FrameStamp &stamp) {
    const FrameRecordValues values = frameRecordValues(&frame, &camera, grabStatus, closeStatus, &stamp);
    py::tuple tuple(static_cast<size_t>(frameFieldCount));
    for (size_t k = 0; k < frameFieldCount; ++k) {
        const FrameField &field = frameFields[k];
        tuple[k] = field.heldWidth == frameFieldUnsigned64 ? py::int_(frameFieldWideValue(&field, &values))
                                                           : py::int_(frameFieldValue(&field, &values, field.heldWidth));
    }
    return tuple;
}

py::tuple frameInfoFieldNames() {
    py::tuple names(static_cast<size_t>(frameFieldCount));
    for (size_t k = 0; k < frameFieldCount; ++k) {
        names[k] = py::str(frameFields[k].pythonName);
    }
    return names;
}

py::dict runGrab(long long position, py::object uniqueId, uint32_t frameCount, bool listOnly, bool progressWanted,
                 bool asSeries, bool stream, const py::object &settings, const py::object &emit, uint32_t session,
                 uint32_t timeoutMs) {
    refuseInsideRecording();
    if (forkedDuringGrab()) {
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
    request.oneAcquisitionPerFrame = !stream;
    request.streamTimeoutMs = timeoutMs;
    request.progress = progressWanted ? progressSink : discardMessage;
    request.afterFrame = continueSeries;

    PythonRun run{};
    OwnedTexts ownedTexts{&run.texts};
    run.frameCount = request.frameCount;
    request.afterFrameContext = &run;
    // The records are made before anything is loaded: a series too long for memory fails here.
    std::vector<CameraFrame> frames;
    std::vector<QCam_Err> grabStatuses;
    std::vector<FrameStamp> frameStamps;
    try {
        frames.resize(request.frameCount);
        grabStatuses.resize(request.frameCount);
        frameStamps.resize(request.frameCount);
    } catch (const std::bad_alloc &) {
        return refusedAt(grabStepAllocation,
                         "tavik_grab: No memory for the records of " + std::to_string(frameCount) + " frames.");
    }
    request.grabStatuses = grabStatuses.data();
    request.frameStamps = frameStamps.data();

    GrabOutcome outcome{};
    GrabUnderLock grab{&request, &run, frames.data(), &outcome, false, session, false};
    if (!runLockedWithTexts(request.frameCount, grabUnderLock, &grab, &run.texts)) {
        return refusedAt(grabStepAllocation, withoutLineEnd(grabFailureMessage(grabStepAllocation)));
    }
    if (grab.badSession) {
        return badSessionEnd();
    }
    const bool handedBack = grab.handedBack;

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
            records.append(
                frameTuple(frames[k], outcome.openedCamera, grabStatuses[k], outcome.closeStatus, frameStamps[k]));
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
