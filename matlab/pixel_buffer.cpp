// One place that allocates, remembers and frees the plug-in's pixel buffer.
#include "pixel_buffer.h"

#include <stdlib.h>

#include "large_pages.h"

namespace {

void *heapZeroed(size_t byteCount) {
    return calloc(byteCount, 1);
}

const PixelMemory systemMemory{heapZeroed, free, mapLargePages, unmapLargePages};
const PixelMemory *memory = &systemMemory;

// The buffer from the last allocation until it is released. A session of calls that the host
// ended thus holds one buffer at most.
struct HeldBuffer {
    void *pointer;
    size_t byteCount;
    bool mapped;
};
HeldBuffer held = {nullptr, 0, false};

}  // namespace

void usePixelMemory(const PixelMemory *replacement) {
    releaseStrandedPixelBuffer();
    memory = replacement != nullptr ? replacement : &systemMemory;
}

void *allocatePixelBuffer(uint32_t byteCount) {
    releaseStrandedPixelBuffer();
    // calloc(0) may answer null; a zero-byte image still gets a buffer of its own.
    size_t bytes = byteCount > 0 ? byteCount : 1;
    void *buffer = nullptr;
    bool mapped = false;
    if (bytes >= largeFrameBytes) {
        buffer = memory->mapZeroed(bytes);
        mapped = buffer != nullptr;
    }
    if (buffer == nullptr) {
        buffer = memory->heapZeroed(bytes);
    }
    held = HeldBuffer{buffer, bytes, mapped};
    return buffer;
}

void releasePixelBuffer(void *buffer) {
    if (buffer == nullptr || buffer != held.pointer) {
        return;
    }
    HeldBuffer released = held;
    held = HeldBuffer{nullptr, 0, false};
    if (released.mapped) {
        memory->unmap(released.pointer, released.byteCount);
    } else {
        memory->heapRelease(released.pointer);
    }
}

void releaseStrandedPixelBuffer(void) {
    releasePixelBuffer(held.pointer);
}
