// The plug-in's pixel buffer: where it comes from and where it goes back.
#ifndef TAVIK_MATLAB_PIXEL_BUFFER_H
#define TAVIK_MATLAB_PIXEL_BUFFER_H

#include <stddef.h>
#include <stdint.h>

// The buffer never comes from the host: the host's allocators end the call when they cannot
// allocate, and a call ended while a camera is open would leave the camera locked. Small buffers
// come from the C heap, which reuses its memory from call to call; large ones from a fresh mapping
// in huge pages, which the driver's write faults in far faster than the heap's 4 KiB pages.
// The memory they are taken from, replaceable by tests to count or refuse it.
struct PixelMemory {
    void *(*heapZeroed)(size_t byteCount);  // null when none is left
    void (*heapRelease)(void *block);
    void *(*mapZeroed)(size_t byteCount);   // null when the system maps none: the heap is tried next
    void (*unmap)(void *mapping, size_t byteCount);
};

// Tests only: a null memory puts back the system's. A buffer already out goes back to the memory it
// came from.
void usePixelMemory(const PixelMemory *memory);

// A buffer and what it takes to give it back; pointer null when there is none.
struct PixelBuffer {
    void *pointer;
    size_t byteCount;
    bool mapped;
    const PixelMemory *memory;
};

// A zeroed buffer of byteCount bytes (a valid one for 0 bytes too); pointer null when memory is short.
PixelBuffer allocatePixelBuffer(uint32_t byteCount);

// Gives the buffer back and empties the record; nothing for an empty one.
void releasePixelBuffer(PixelBuffer *buffer);

#endif
