// Opens a session and runs its calls of their own: the stream's start and stop, the frames, the features, the close.
#include "session_calls.h"

#include <stdio.h>

#include "grab_errors.h"
#include "print_buffer.h"
#include "session_features.h"
#include "session_frames.h"
#include "session_handles.h"

namespace {

// The open asks no buffer of its front end.
void *noAllocation(void *, size_t) {
    return nullptr;
}

// The callers below have no return after this: they count on raiseRunEnd not coming back.
void raiseFailure(const SessionFailure &failure) {
    raiseRunEnd(failure.end, failure.text);
}

void startStream(const GrabArguments *arguments, CameraSession *session) {
    SessionStreamOptions options{arguments->ringFrames, arguments->oneAcquisitionPerFrame};
    SessionFailure failure{runEndCount, 0, ""};
    if (!startCameraSessionStream(session, &options, &failure)) {
        raiseFailure(failure);
    }
    // Sequence 0 stands for nothing peeked yet. 'Peek' hands the remembered sequence to the core,
    // so one kept from an earlier stream must not be held against this stream's frames.
    rememberPeekedSequence(arguments->sessionHandle, 0);
}

void stopStream(const GrabArguments *arguments, CameraSession *session, int outputCount, mxArray *outputs[]) {
    // The state's struct first: the stop discards the ring, which a host ending the call after it
    // could not give back.
    mxArray *state = nullptr;
    // Without an output no struct is made and state stays null; the stream is stopped all the
    // same.
    if (outputCount >= 1) {
        state = prepareStreamState();
        if (state == nullptr) {
            raiseMatrixFailure("tavik_grab: Failed to create the stream's state.\n");
        }
    }
    SessionStreamState finalState{};
    if (!stopCameraSessionStream(session, &finalState)) {
        raiseRunEnd(runEndNotStreaming, nullptr);
    }
    rememberPeekedSequence(arguments->sessionHandle, 0);
    if (state != nullptr) {
        // Writes numbers into the scalars prepareStreamState made, so nothing is left to allocate
        // once the ring is gone.
        fillStreamState(state, &finalState);
        outputs[0] = state;
    }
}

// The handle is forgotten before the close, so it cannot lead to a closed session if the host ends
// the call while printing. The close's texts are buffered and printed once it has returned; when
// no buffer can be reserved, the close still runs, with a null sink.
void closeSession(const GrabArguments *arguments, CameraSession *session) {
    forgetSession(arguments->sessionHandle);
    bool printing = reservePrintBuffer(1);
    closeCameraSession(session, printing ? printIntoBuffer : nullptr);
    if (printing) {
        flushPrintBuffer();
    }
}

}  // namespace

// Copies the message, cut to the size of held->text, so it need not outlive this call. A null
// message gives an empty text with failed still set; a second failure overwrites the first.
void holdFailure(void *context, const char *message) {
    HeldFailure *held = static_cast<HeldFailure *>(context);
    held->failed = true;
    snprintf(held->text, sizeof held->text, "%s", message != nullptr ? message : "");
}

void openSessionCall(const GrabArguments *arguments, mxArray *outputs[]) {
    if (!reservePrintBuffer(1)) {
        raiseStepFailure(grabStepAllocation, grabFailureMessage(grabStepAllocation));
    }
    mxArray *handleScalar = mxCreateDoubleScalar(0);
    if (handleScalar == nullptr) {
        raiseMatrixFailure("tavik_grab: Failed to create the session's handle.\n");
    }
    HeldFailure held{false, ""};
    GrabOutcome outcome{};
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printIntoBuffer;
    frontEnd.allocZeroed = noAllocation;
    frontEnd.fail = holdFailure;
    frontEnd.acceptLoadedDriver = true;
    frontEnd.context = &held;
    const GrabRequest request = grabRequestFor(*arguments, nullptr, nullptr);
    CameraSession *session = openCameraSession(&frontEnd, &request, &outcome);
    // The buffered texts are printed first, since the raise ends the call. Without a text from
    // holdFailure, null is passed and the outcome's end stands alone.
    if (session == nullptr) {
        flushPrintBuffer();
        raiseRunEnd(runEndOfOutcome(&outcome), held.failed ? held.text : nullptr);
    }
    uint64_t handle = keepSession(session);
    // Handle 0 means the session was not kept: it is closed here, as no later call could reach it.
    if (handle == 0) {
        closeCameraSession(session, nullptr);
        flushPrintBuffer();
        raiseRunEnd(runEndCameraInUse, nullptr);
    }
    *mxGetPr(handleScalar) = static_cast<double>(handle);
    // The camera is open: printing may end the call, which leaves the session unreturned.
    flushPrintBuffer();
    // Until this mark the next call's closeUnreturnedSessions would close the session, so it
    // follows the flush, which may end the call.
    markSessionReturned(handle);
    outputs[0] = handleScalar;
}

// 'Set' and 'Trigger' report through done and failure, raised after the switch; the other calls'
// helpers raise their own failures.
void runSessionCall(const GrabArguments *arguments, CameraSession *session, int outputCount, mxArray *outputs[]) {
    SessionFailure failure{runEndCount, 0, ""};
    bool done = true;
    switch (arguments->call) {
    case sessionStart:
        startStream(arguments, session);
        break;
    case sessionPeek:
        outputNewestFrame(arguments->sessionHandle, session, arguments->imageLayout, outputCount, outputs);
        break;
    case sessionGetData:
        outputOldestFrames(session, arguments->frameTake, arguments->imageLayout, outputCount, outputs);
        break;
    case sessionStop:
        stopStream(arguments, session, outputCount, outputs);
        break;
    case sessionGet:
        outputFeatureValue(session, arguments->featureName, &outputs[0]);
        break;
    case sessionSet:
        done = setCameraSessionFeatures(session, arguments->settings, &failure);
        break;
    case sessionFeatures:
        outputFeatureList(session, &outputs[0]);
        break;
    case sessionTrigger:
        done = executeCameraSessionFeature(session, nullptr, &failure);
        break;
    case sessionClose:
        closeSession(arguments, session);
        break;
    case sessionGrab:
        break;
    }
    if (!done) {
        raiseFailure(failure);
    }
}

// Sessions whose handle was returned stay open. Both releases do no harm when nothing was left
// behind.
void beginAnyCall(void) {
    closeUnreturnedSessions();
    releaseSessionFrameMemory();
    releaseFeatureList();
}

void endEverySession(void) {
    closeEverySession();
    releaseSessionFrameMemory();
    releaseFeatureList();
}
