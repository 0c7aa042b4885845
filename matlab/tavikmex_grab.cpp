// The plug-in's gateway: one grab with the host's printing, allocation and error call.
#include "mex.h"

#include "frame_matrix.h"
#include "grab_sequence.h"

namespace {

void *allocZeroedWithHost(uint32_t byteCount) {
    return mxCalloc(byteCount, 1);
}

// Ends the call inside the host; nothing is held by then, since every failure that ends the grab
// comes before the buffer is allocated.
void failWithHostError(const char *message) {
    mexErrMsgTxt(message);
}

}  // namespace

// Inputs and the number of outputs requested are not read; only the first output slot is written.
void mexFunction(int, mxArray *outputs[], int, const mxArray *[]) {
    GrabFrontEnd frontEnd{};
    frontEnd.sink = mexPrintf;
    frontEnd.allocZeroed = allocZeroedWithHost;
    frontEnd.fail = failWithHostError;
    frontEnd.acceptLoadedDriver = true;

    CameraFrame frame{};
    GrabOutcome outcome{};
    if (!runGrabSequence(&frontEnd, &frame, &outcome)) {
        return;
    }
    outputFrameMatrix(&frame, outcome.allocatedSize, &outputs[0]);
}
