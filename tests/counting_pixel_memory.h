// A pixel memory for the plug-in's tests: counts what the plug-in's buffer module takes and gives
// back, from the heap and as mappings, and refuses either when told to.
#ifndef TAVIK_TESTS_COUNTING_PIXEL_MEMORY_H
#define TAVIK_TESTS_COUNTING_PIXEL_MEMORY_H

#include <stddef.h>

struct PixelMemoryCount {
    int allocations;     // heap blocks and mappings handed out
    int mappings;        // of which mappings
    int releases;
    int strayReleases;   // releases of anything not out, or through the other kind's release
    int live;            // handed out and not yet released
    size_t lastBytes;
    bool refuseNext;     // the next heap allocation answers null, as an exhausted heap does
    bool refuseMapping;  // every mapping answers null, as a system without one does
    size_t releasedBelow;  // the most leading bytes of a mapping given back early (overwritten)
    size_t refuseAbove;  // when not 0, larger requests of either kind answer null, as a small system does
};

extern PixelMemoryCount pixelMemoryCount;

// Puts the counting memory in place of the system's, with every count at zero.
void countPixelMemory();

#endif
