// The plug-in's gateway: one grab with the host's printing and error call and a pixel buffer of our own.
#include "mex.h"

#include "frame_info.h"
#include "frame_matrix.h"
#include "grab_errors.h"
#include "grab_sequence.h"
#include "pixel_buffer.h"

namespace {

// Ends the call inside the host. The sequence has closed the camera by then, and the buffer, if
// one was allocated, is held by the pixel buffer module for the next call or the unload.
void failWithHostError(const char *message) {
    discardPreparedMatrix();
    raiseGrabError(message);
}

// Run by the host when it unloads the plug-in.
void unloadPlugin(void) {
    releaseStrandedPixelBuffer();
    forgetFrameGeometry();
}

}  // namespace

// Inputs are not read. Whenever a frame comes back the first output slot is written, and the second
// only when the caller asks for two outputs, so that a one-output call makes nothing more.
void mexFunction(int outputCount, mxArray *outputs[], int, const mxArray *[]) {
    // A buffer left by a call that the host ended is freed here, or when the host unloads us.
    releaseStrandedPixelBuffer();
    mexAtExit(unloadPlugin);
    prepareFrameMatrix();

    // From the open to the close only mexPrintf of the host is called: every other host call can
    // end this call, and a camera left open stays locked for the whole session.
    GrabFrontEnd frontEnd{};
    frontEnd.sink = mexPrintf;
    frontEnd.allocZeroed = allocateFrameBuffer;
    frontEnd.fail = failWithHostError;
    frontEnd.acceptLoadedDriver = true;

    CameraFrame frame{};
    GrabOutcome outcome{};
    if (!runGrabSequence(&frontEnd, &frame, &outcome)) {
        discardPreparedMatrix();
        return;
    }
    outputFrameMatrix(&frame, outcome.allocatedSize, &outputs[0]);
    // The camera is closed and the pixel buffer released by now: if the host ends the call while
    // the struct is made, nothing of ours is left behind.
    if (outputCount >= 2) {
        outputFrameInfo(&frame, &outcome, &outputs[1]);
    }
}
