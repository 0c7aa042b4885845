// Pixel buffers from the C heap or a huge-page mapping, each given back to the memory it came from.
#include "pixel_buffer.h"

#include <stdlib.h>

#include "large_frame_memory.h"

namespace {

void *heapZeroed(size_t byteCount) {
    return calloc(byteCount, 1);
}

const PixelMemory systemMemory{heapZeroed, free, mapLargePages, unmapLargePages, releaseLargePagesBelow};
const PixelMemory *memory = &systemMemory;

}  // namespace

void usePixelMemory(const PixelMemory *replacement) {
    memory = replacement != nullptr ? replacement : &systemMemory;
}

PixelBuffer allocatePixelBuffer(size_t byteCount) {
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
    return PixelBuffer{buffer, buffer != nullptr ? bytes : 0, mapped, memory};
}

void releasePixelBufferBelow(PixelBuffer *buffer, size_t byteCount) {
    if (buffer->pointer != nullptr && buffer->mapped && buffer->memory->releaseBelow != nullptr) {
        buffer->memory->releaseBelow(buffer->pointer, byteCount < buffer->byteCount ? byteCount : buffer->byteCount);
    }
}

void releasePixelBuffer(PixelBuffer *buffer) {
    if (buffer->pointer == nullptr) {
        return;
    }
    PixelBuffer released = *buffer;
    *buffer = PixelBuffer{nullptr, 0, false, nullptr};
    if (released.mapped) {
        released.memory->unmap(released.pointer, released.byteCount);
    } else {
        released.memory->heapRelease(released.pointer);
    }
}
