// The plug-in's one record of what outlives a call: the remembered geometry, the prepared matrix,
// the held pixel buffer and a series' records.
#include "call_state.h"

#include <stdlib.h>

#include "grab_errors.h"
#include "output_matrix.h"
#include "pixel_buffer.h"
#include "print_buffer.h"
#include "session_calls.h"

namespace {

struct CallState {
    // The shape and class of one frame of the last matrix returned (alone or in a series); between
    // calls the plug-in keeps only this and, after a call the host ended, the pixel buffer.
    bool geometryKnown;
    MatrixGeometry remembered;
    // The matrix made before the grab, from beginCall until it is returned or destroyed. A call that
    // the host ended leaves it behind; the host has freed it, so the next call only forgets it.
    PreparedMatrix prepared;
    // Our pixel buffer from its allocation until it is released: a session of calls that the host
    // ended thus holds one buffer at most.
    PixelBuffer held;
    // A series' frame records and grab statuses, from takeSeriesRecords until endSeriesRecords, the
    // next series or the unload.
    void *records;
};

CallState state = {false, {0, 0, mxUNKNOWN_CLASS, 0, 1}, {nullptr, nullptr, {0, 0, mxUNKNOWN_CLASS, 0, 1}, false},
                   {nullptr, 0, false, nullptr}, nullptr};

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

// The remembered geometry is one frame's; a call asks for frameCount of them in one array (none for
// 0). An array larger than a remembered frame may be is not prepared, for the same reason.
void prepareFor(uint32_t frameCount) {
    releaseStrandedPixelBuffer();
    forgetPreparedMatrix();
    if (!state.geometryKnown) {
        return;
    }
    state.geometryKnown = false;
    MatrixGeometry geometry = state.remembered;
    if (frameCount == 0 || geometry.dataSize > largestRememberedFrameBytes / frameCount) {
        return;
    }
    geometry.frames = frameCount;
    geometry.dataSize *= frameCount;
    state.prepared = prepareMatrix(&geometry);
}

// What the next call prepares from: one frame of the geometry returned, when it holds bytes and is
// not larger than a remembered frame may be.
void rememberFrameOf(const MatrixGeometry &returned) {
    MatrixGeometry frame = returned;
    frame.dataSize = returned.dataSize / (returned.frames > 1 ? returned.frames : 1);
    frame.frames = 1;
    if (frame.dataSize == 0 || frame.dataSize > largestRememberedFrameBytes) {
        return;
    }
    state.remembered = frame;
    state.geometryKnown = true;
}

void *allocateBuffer(size_t byteCount) {
    if (state.prepared.matrix != nullptr && byteCount > 0 && byteCount == state.prepared.geometry.dataSize) {
        return zeroPreparedMatrix(&state.prepared);
    }
    releasePixelBuffer(&state.held);
    state.held = allocatePixelBuffer(byteCount);
    return state.held.pointer;
}

// A series copied out of our mapped buffer gives back each frame's pages once it is in the output,
// so that the copy holds the output and one frame more, not two whole series.
void releaseCopiedPixels(size_t byteCount) {
    releasePixelBufferBelow(&state.held, byteCount);
}

}  // namespace

void releaseStrandedPixelBuffer(void) {
    releasePixelBuffer(&state.held);
}

void beginCall(uint32_t framesToPrepare) {
    prepareFor(framesToPrepare);
}

CameraFrame *takeSeriesRecords(uint32_t frameCount, QCam_Err **grabStatuses, FrameStamp **frameStamps) {
    endSeriesRecords();
    // The stamps first, where the block's alignment suits their 64-bit fields, then the records, then
    // the statuses, each size keeping the next aligned.
    static_assert(sizeof(FrameStamp) % alignof(CameraFrame) == 0, "records aligned after the stamps");
    static_assert(sizeof(CameraFrame) % alignof(QCam_Err) == 0, "statuses aligned after the records");
    const size_t recordBytes = sizeof(FrameStamp) + sizeof(CameraFrame) + sizeof(QCam_Err);
    // calloc refuses a count whose product with the size overflows, as it can in a 32-bit process.
    state.records = calloc(frameCount, recordBytes);
    if (state.records == nullptr) {
        return nullptr;
    }
    *frameStamps = static_cast<FrameStamp *>(state.records);
    CameraFrame *frames = reinterpret_cast<CameraFrame *>(*frameStamps + frameCount);
    *grabStatuses = reinterpret_cast<QCam_Err *>(frames + frameCount);
    return frames;
}

void endSeriesRecords(void) {
    free(state.records);
    state.records = nullptr;
}

void *allocateFrameBuffer(size_t byteCount) {
    return allocateBuffer(byteCount);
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
    rememberFrameOf(returned);
}

void endSeriesCall(const SeriesFrames *given, bool imageLayout, mxArray **outputSlot) {
    SeriesFrames copy{};
    const SeriesFrames *series = nullptr;
    if (given != nullptr) {
        copy = *given;
        copy.copiedBelow = copy.buffer == state.held.pointer ? releaseCopiedPixels : nullptr;
        series = &copy;
    }
    if (series == nullptr || series->buffer != state.prepared.data) {
        discardPreparedMatrix(&state.prepared);
    }
    flushPrintBuffer();
    if (series == nullptr) {
        return;
    }
    MatrixGeometry returned{};
    if (!outputSeriesMatrix(series, imageLayout, &state.prepared, outputSlot, &returned)) {
        releaseGrabBuffer();
        raiseMatrixFailure("tavik_grab: Failed to create the frame matrix.\n");
        return;
    }
    releaseGrabBuffer();
    rememberFrameOf(returned);
}

void unloadPlugin(void) {
    // First: a session's stream thread must be ended before the plug-in's code goes.
    endEverySession();
    endSeriesRecords();
    releasePrintBuffer();
    releaseStrandedPixelBuffer();
    forgetPreparedMatrix();
    state.geometryKnown = false;
}
