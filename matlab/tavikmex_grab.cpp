// The plug-in's gateway: its inputs read, then a grab (on an open session's camera too) with the host's printing and error call and a pixel buffer of our own, or a session's call.
#include "mex.h"

#include "call_state.h"
#include "camera_list.h"
#include "driver_version.h"
#include "frame_info.h"
#include "grab_arguments.h"
#include "grab_errors.h"
#include "grab_sequence.h"
#include "print_buffer.h"
#include "session_calls.h"
#include "session_handles.h"

namespace {

// Ends the call inside the host, after the texts held so far. The sequence has closed the camera by
// then, and the buffer, if one was allocated, stays held for the next call or the unload. context
// is the run's outcome, where the end (and a failure's step) is read.
void failWithHostError(void *context, const char *message) {
    const GrabOutcome *outcome = static_cast<const GrabOutcome *>(context);
    endCall(nullptr, 0, nullptr);
    raiseRunEnd(runEndOfOutcome(outcome), message);
}

// The plug-in's buffers are its call state's, one call at a time: the context is not needed.
void *allocateFrameFor(void *, size_t byteCount) {
    return allocateFrameBuffer(byteCount);
}

// 'Version': the driver is loaded (as a grab loads it) to say which one it is; no camera is opened.
void outputVersion(mxArray **outputSlot) {
    endSeriesRecords();
    if (!reservePrintBuffer(1)) {
        raiseStepFailure(grabStepAllocation, grabFailureMessage(grabStepAllocation));
        return;
    }
    beginCall(0);
    static DriverIdentity identity;
    QCam_Err status = loadAndIdentifyDriver(printIntoBuffer, &identity);
    endCall(nullptr, 0, nullptr);
    if (status != qerrSuccess) {
        raiseStepFailure(grabStepLoad, grabFailureMessage(grabStepLoad));
        return;
    }
    outputDriverVersion(&identity, outputSlot);
}

}  // namespace

// Whenever a frame comes back the first output slot is written, and the second only when the caller
// asks for two outputs, so that a one-output call makes nothing more.
void mexFunction(int outputCount, mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    mexAtExit(unloadPlugin);
    beginAnyCall();

    // Every input is read before the driver is loaded or any memory is taken.
    GrabArguments arguments;
    char refusal[grabArgumentErrorSize];
    if (!readGrabArguments(inputCount, inputs, &arguments, refusal, sizeof refusal)) {
        raiseRunEnd(runEndBadArgument, refusal);
        return;
    }
    if (arguments.versionOnly) {
        outputVersion(&outputs[0]);
        return;
    }
    if (arguments.open) {
        endSeriesRecords();
        openSessionCall(&arguments, outputs);
        return;
    }
    // A grab on an open session takes the one-call grab's path from here on, with the session's camera.
    CameraSession *session = nullptr;
    if (arguments.sessionHandle != 0) {
        session = sessionOfHandle(arguments.sessionHandle);
        if (session == nullptr) {
            raiseRunEnd(runEndBadSession, nullptr);
            return;
        }
        if (arguments.call != sessionGrab) {
            endSeriesRecords();
            runSessionCall(&arguments, session, outputCount, outputs);
            return;
        }
    }
    // One frame in the default layout takes the path of the call without inputs, host calls and all.
    const bool series = !arguments.listOnly && (arguments.frameCount > 1 || arguments.imageLayout);
    endSeriesRecords();

    CameraFrame oneFrame{};
    QCam_Err oneStatus = qerrSuccess;
    FrameStamp oneStamp{};
    CameraFrame *frames = &oneFrame;
    QCam_Err *grabStatuses = &oneStatus;
    FrameStamp *frameStamps = &oneStamp;
    if (series && arguments.frameCount > 1) {
        frames = takeSeriesRecords(arguments.frameCount, &grabStatuses, &frameStamps);
        if (frames == nullptr) {
            raiseStepFailure(grabStepAllocation, grabFailureMessage(grabStepAllocation));
            return;
        }
    }
    // The grab's texts are kept in a block taken now, sized for everything this run can print.
    if (!reservePrintBuffer(arguments.listOnly ? 1 : arguments.frameCount)) {
        endSeriesRecords();
        raiseStepFailure(grabStepAllocation, grabFailureMessage(grabStepAllocation));
        return;
    }
    beginCall(arguments.listOnly || arguments.imageLayout ? 0 : arguments.frameCount);

    // From the open to the close nothing of the host is called: any host call, printing included,
    // can end this call, and a camera left open stays locked for the whole session. The grab's
    // texts are held until endCall prints them.
    GrabOutcome outcome{};
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printIntoBuffer;
    frontEnd.allocZeroed = allocateFrameFor;
    frontEnd.fail = failWithHostError;
    frontEnd.acceptLoadedDriver = true;
    frontEnd.context = &outcome;
    // On a session the failure is held and raised once the grab has returned, the camera open and the
    // session as it was.
    HeldFailure held{false, ""};
    if (session != nullptr) {
        frontEnd.fail = holdFailure;
        frontEnd.context = &held;
    }
    const GrabRequest request = grabRequestFor(arguments, grabStatuses, frameStamps);

    bool grabbed = session != nullptr ? grabOnCameraSession(session, &frontEnd, &request, frames, &outcome)
                                      : runGrabSequence(&frontEnd, &request, frames, &outcome);
    if (!grabbed) {
        endCall(nullptr, 0, nullptr);
        endSeriesRecords();
        if (held.failed) {
            raiseRunEnd(runEndOfOutcome(&outcome), held.text);
            return;
        }
        if (outcome.end == grabListed) {
            outputCameraList(&outcome, &outputs[0]);
            if (outputCount >= 2) {
                static DriverIdentity identity;
                identifyLoadedDriver(&identity);
                outputDriverVersion(&identity, &outputs[1]);
            }
        } else if (outcome.end == grabNoCamera && outputCount > 0) {
            // After the text printed as ever, so that a caller who asked for an output learns why
            // there is none from an error of ours, not from the host's own anonymous one.
            raiseRunEnd(runEndNoCamera, nullptr);
        } else if (outcome.end == grabCameraInUse && outputCount > 0) {
            raiseRunEnd(runEndCameraInUse, nullptr);
        }
        return;
    }
    // The camera is closed and the pixel buffer released once the matrix is made: if the host ends
    // the call while the struct is made, nothing of ours is left behind but the series' records,
    // which the next call or the unload frees.
    if (!series) {
        endCall(&frames[0], outcome.allocatedSize, &outputs[0]);
        if (outputCount >= 2) {
            outputFrameInfo(&frames[0], frameStamps, &outcome, &outputs[1]);
        }
        return;
    }
    const SeriesFrames handedBack{frames, grabStatuses, arguments.frameCount, outcome.allocatedSize,
                                  static_cast<const unsigned char *>(outcome.buffer), nullptr};
    endSeriesCall(&handedBack, arguments.imageLayout, &outputs[0]);
    if (outputCount >= 2) {
        outputSeriesInfo(frames, grabStatuses, frameStamps, arguments.frameCount, &outcome, &outputs[1]);
    }
    endSeriesRecords();
}
