// Memory for large frames straight from the system, in huge pages where the system offers them.
#ifndef TAVIK_CORE_LARGE_FRAME_MEMORY_H
#define TAVIK_CORE_LARGE_FRAME_MEMORY_H

#include <stddef.h>

// Frames from this size up are mapped rather than taken from the C heap: above it the heap maps
// fresh pages for every call anyway, and faults them in 4 KiB at a time.
enum { largeFrameBytes = 32 << 20 };

// A fresh zeroed mapping of byteCount bytes, aligned for huge pages and advised to use them; null
// when the system gives none. Only unmapLargePages releases it.
void *mapLargePages(size_t byteCount);
void unmapLargePages(void *mapping, size_t byteCount);

// Gives the system back the whole pages of the mapping's first byteCount bytes, which the caller
// will not read again; the mapping stays as it was for unmapLargePages. So a series copied out
// frame by frame holds the frames not copied yet, and not those already in the output.
void releaseLargePagesBelow(void *mapping, size_t byteCount);

// For a frame of largeFrameBytes or more, asks that the huge-page-aligned interior of memory the
// caller owns, and has not written yet, be backed by huge pages; smaller frames are left to the heap.
// Only advice: nothing changes where the system offers none.
void adviseLargePages(void *memory, size_t byteCount);

#endif
