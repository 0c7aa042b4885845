// Zeroed pixel memory from the C heap; a large frame's advised into huge pages as the plug-in's is.
#include "frame_memory.h"

#include <stdlib.h>

#include "large_frame_memory.h"

void *allocateFrameMemory(size_t byteCount) {
    // calloc(0) may answer null; an empty frame still gets a block of its own.
    size_t bytes = byteCount > 0 ? byteCount : 1;
    void *block = calloc(bytes, 1);
    if (block != nullptr) {
        // From largeFrameBytes up the heap maps every block afresh, and its pages are faulted in
        // 4 KiB at a time unless advised; below it the heap reuses pages already there, which
        // advice would only split into areas of their own on every call.
        adviseLargePages(block, bytes);
    }
    return block;
}

void releaseFrameMemory(void *block) {
    free(block);
}
