// The plug-in's one record of what outlives a call: the remembered geometry, the prepared matrix and
// the held pixel buffer.
#include "call_state.h"

#include "grab_errors.h"
#include "output_matrix.h"
#include "pixel_buffer.h"
#include "print_buffer.h"

namespace {

struct CallState {
    // The shape and class of the last frame matrix returned; between calls the plug-in keeps only
    // this and, after a call the host ended, the pixel buffer.
    bool geometryKnown;
    MatrixGeometry remembered;
    // The matrix made before the grab, from beginCall until it is returned or destroyed. A call that
    // the host ended leaves it behind; the host has freed it, so the next call only forgets it.
    PreparedMatrix prepared;
    // Our pixel buffer from its allocation until it is released: a session of calls that the host
    // ended thus holds one buffer at most.
    PixelBuffer held;
};

CallState state = {false, {0, 0, mxUNKNOWN_CLASS, 0}, {nullptr, nullptr, {0, 0, mxUNKNOWN_CLASS, 0}, false},
                   {nullptr, 0, false, nullptr}};

void forgetPreparedMatrix() {
    state.prepared.matrix = nullptr;
    state.prepared.data = nullptr;
}

// Gives back what the pixels were in: the prepared matrix, when the driver wrote into it and it was
// not returned, or our buffer.
void releaseGrabBuffer() {
    discardPreparedMatrix(&state.prepared);
    releasePixelBuffer(&state.held);
}

}  // namespace

void releaseStrandedPixelBuffer(void) {
    releasePixelBuffer(&state.held);
}

void beginCall(void) {
    releaseStrandedPixelBuffer();
    forgetPreparedMatrix();
    clearPrintBuffer();
    if (!state.geometryKnown) {
        return;
    }
    state.geometryKnown = false;
    state.prepared = prepareMatrix(&state.remembered);
}

void *allocateFrameBuffer(uint32_t byteCount) {
    if (state.prepared.matrix != nullptr && byteCount > 0 && byteCount == state.prepared.geometry.dataSize) {
        return zeroPreparedMatrix(&state.prepared);
    }
    releasePixelBuffer(&state.held);
    state.held = allocatePixelBuffer(byteCount);
    return state.held.pointer;
}

void endCall(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot) {
    if (frame == nullptr || frame->pBuffer != state.prepared.data) {
        // Unused: gone before the output is made, so that two frames' worth is the most ever held,
        // and before the printing, which has the host allocate.
        discardPreparedMatrix(&state.prepared);
    }
    // The camera is closed: the host may print now, and may end the call doing so.
    flushPrintBuffer();
    if (frame == nullptr) {
        return;
    }
    MatrixGeometry returned{};
    if (!outputFrameMatrix(frame, allocatedSize, &state.prepared, outputSlot, &returned)) {
        // A host that returns no matrix instead of ending the call: what the pixels are in is
        // released before the error, which does not return.
        releaseGrabBuffer();
        raiseMatrixFailure("tavik_grab: Failed to create the frame matrix.\n");
        return;
    }
    releaseGrabBuffer();
    if (returned.dataSize > 0 && returned.dataSize <= largestRememberedFrameBytes) {
        state.remembered = returned;
        state.geometryKnown = true;
    }
}

void unloadPlugin(void) {
    releaseStrandedPixelBuffer();
    forgetPreparedMatrix();
    state.geometryKnown = false;
}
