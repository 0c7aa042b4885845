// The counting pixel memory: calloc and free behind a table of the blocks that are out.
#include "counting_pixel_memory.h"

#include <stdlib.h>
#include <string.h>

#include "pixel_buffer.h"

// Serves pixel memory requests from calloc and keeps each block in a small table, so a test can
// read from pixelMemoryCount what was taken, given back or wrongly released. Heap blocks and
// mappings share handOut and takeBack, told apart by a flag. countPixelMemory belongs before the
// first request, while no block is out, because it zeroes the counts but leaves the table alone.
PixelMemoryCount pixelMemoryCount;

namespace {

enum { maxLive = 8 };
struct Block {
    void *pointer;
    bool mapped;
};
Block liveBlocks[maxLive];

// The size is recorded before a refusal, so a test can still see what was asked for. With
// refuseAbove at 100, 100 bytes pass and 101 answer null.
void *handOut(size_t byteCount, bool mapped) {
    pixelMemoryCount.lastBytes = byteCount;
    if (pixelMemoryCount.refuseAbove != 0 && byteCount > pixelMemoryCount.refuseAbove) {
        return nullptr;
    }
    for (Block &slot : liveBlocks) {
        if (slot.pointer == nullptr) {
            slot = Block{calloc(byteCount, 1), mapped};
            ++pixelMemoryCount.allocations;
            pixelMemoryCount.mappings += mapped ? 1 : 0;
            ++pixelMemoryCount.live;
            return slot.pointer;
        }
    }
    return nullptr;
}

void takeBack(void *pointer, bool mapped) {
    for (Block &slot : liveBlocks) {
        // Address and kind must both match: a mapping passed to heapRelease stays in the table
        // unfreed and counts as stray, as does null.
        if (pointer != nullptr && slot.pointer == pointer && slot.mapped == mapped) {
            free(pointer);
            slot = Block{nullptr, false};
            ++pixelMemoryCount.releases;
            --pixelMemoryCount.live;
            return;
        }
    }
    ++pixelMemoryCount.strayReleases;
}

void *heapZeroed(size_t byteCount) {
    if (pixelMemoryCount.refuseNext) {
        // Clearing the flag makes the refusal last for one heap request.
        pixelMemoryCount.refuseNext = false;
        pixelMemoryCount.lastBytes = byteCount;
        return nullptr;
    }
    return handOut(byteCount, false);
}

void heapRelease(void *block) {
    takeBack(block, false);
}

void *mapZeroed(size_t byteCount) {
    return pixelMemoryCount.refuseMapping ? nullptr : handOut(byteCount, true);
}

void unmap(void *mapping, size_t) {
    takeBack(mapping, true);
}

// A mapping's leading pages given back: overwritten, as the system would drop them, and counted.
void releaseBelow(void *mapping, size_t byteCount) {
    memset(mapping, 0xEE, byteCount);
    if (byteCount > pixelMemoryCount.releasedBelow) {
        pixelMemoryCount.releasedBelow = byteCount;
    }
}

const PixelMemory countingMemory{heapZeroed, heapRelease, mapZeroed, unmap, releaseBelow};

}  // namespace

void countPixelMemory() {
    usePixelMemory(&countingMemory);
    pixelMemoryCount = PixelMemoryCount{};
}
