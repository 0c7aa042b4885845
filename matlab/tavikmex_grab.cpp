// The plug-in's gateway: one grab with the host's printing and error call and a pixel buffer of our own.
#include "mex.h"

#include "call_state.h"
#include "frame_info.h"
#include "grab_errors.h"
#include "grab_sequence.h"
#include "print_buffer.h"

namespace {

// The outcome of the grab running now, where a failure's step is read.
const GrabOutcome *runningGrab = nullptr;

// Ends the call inside the host, after the texts held so far. The sequence has closed the camera by
// then, and the buffer, if one was allocated, stays held for the next call or the unload.
void failWithHostError(const char *message) {
    endCall(nullptr, 0, nullptr);
    raiseStepFailure(runningGrab->failedStep, message);
}

}  // namespace

// Inputs are not read. Whenever a frame comes back the first output slot is written, and the second
// only when the caller asks for two outputs, so that a one-output call makes nothing more.
void mexFunction(int outputCount, mxArray *outputs[], int, const mxArray *[]) {
    mexAtExit(unloadPlugin);
    beginCall();

    // From the open to the close nothing of the host is called: any host call, printing included,
    // can end this call, and a camera left open stays locked for the whole session. The grab's
    // texts are held until endCall prints them.
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printIntoBuffer;
    frontEnd.allocZeroed = allocateFrameBuffer;
    frontEnd.fail = failWithHostError;
    frontEnd.acceptLoadedDriver = true;

    CameraFrame frame{};
    GrabOutcome outcome{};
    runningGrab = &outcome;
    bool grabbed = runGrabSequence(&frontEnd, &frame, &outcome);
    endCall(grabbed ? &frame : nullptr, outcome.allocatedSize, &outputs[0]);
    // The camera is closed and the pixel buffer released by now: if the host ends the call while
    // the struct is made, nothing of ours is left behind.
    if (grabbed && outputCount >= 2) {
        outputFrameInfo(&frame, &outcome, &outputs[1]);
    }
}
