// The counting pixel memory: calloc and free with a table of the blocks that are out.
#include "counting_pixel_memory.h"

#include <stdlib.h>

#include "pixel_buffer.h"

PixelMemoryCount pixelMemoryCount;

namespace {

enum { maxLive = 8 };
void *liveBlocks[maxLive];

void *countingAllocate(size_t byteCount) {
    pixelMemoryCount.lastBytes = byteCount;
    if (pixelMemoryCount.refuseNext) {
        pixelMemoryCount.refuseNext = false;
        return nullptr;
    }
    for (void *&slot : liveBlocks) {
        if (slot == nullptr) {
            slot = calloc(byteCount, 1);
            ++pixelMemoryCount.allocations;
            ++pixelMemoryCount.live;
            return slot;
        }
    }
    return nullptr;
}

void countingRelease(void *block) {
    for (void *&slot : liveBlocks) {
        if (block != nullptr && slot == block) {
            free(block);
            slot = nullptr;
            ++pixelMemoryCount.releases;
            --pixelMemoryCount.live;
            return;
        }
    }
    ++pixelMemoryCount.strayReleases;
}

const PixelMemory countingMemory{countingAllocate, countingRelease};

}  // namespace

void countPixelMemory() {
    usePixelMemory(&countingMemory);
    pixelMemoryCount = PixelMemoryCount{};
}
