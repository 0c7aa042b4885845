// A pixel memory for the plug-in's tests: counts what the plug-in's buffer module takes and gives
// back, and refuses an allocation when told to.
#ifndef TAVIK_TESTS_COUNTING_PIXEL_MEMORY_H
#define TAVIK_TESTS_COUNTING_PIXEL_MEMORY_H

#include <stddef.h>

struct PixelMemoryCount {
    int allocations;
    int releases;
    int strayReleases;   // releases of anything this memory did not hand out, or handed out before
    int live;            // handed out and not yet released
    size_t lastBytes;
    bool refuseNext;     // the next allocation answers null, as an exhausted heap does
};

extern PixelMemoryCount pixelMemoryCount;

// Puts the counting memory in place of the C heap, with every count at zero.
void countPixelMemory();

#endif
