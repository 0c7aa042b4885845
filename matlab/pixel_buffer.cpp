// One place that allocates, remembers and frees the plug-in's pixel buffer.
#include "pixel_buffer.h"

#include <stdlib.h>

namespace {

void *allocateZeroedFromHeap(size_t byteCount) {
    return calloc(byteCount, 1);
}

const PixelMemory heapMemory{allocateZeroedFromHeap, free};
const PixelMemory *memory = &heapMemory;

// The buffer from the last allocation until it is released. A session of calls that the host
// ended thus holds one buffer at most.
void *heldBuffer = nullptr;

}  // namespace

void usePixelMemory(const PixelMemory *replacement) {
    releaseStrandedPixelBuffer();
    memory = replacement != nullptr ? replacement : &heapMemory;
}

void *allocatePixelBuffer(uint32_t byteCount) {
    releaseStrandedPixelBuffer();
    // calloc(0) may answer null; a zero-byte image still gets a buffer of its own.
    heldBuffer = memory->allocateZeroed(byteCount > 0 ? byteCount : 1);
    return heldBuffer;
}

void releasePixelBuffer(void *buffer) {
    if (buffer != nullptr && buffer == heldBuffer) {
        heldBuffer = nullptr;
        memory->release(buffer);
    }
}

void releaseStrandedPixelBuffer(void) {
    releasePixelBuffer(heldBuffer);
}
