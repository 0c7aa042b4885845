// Zeroed pixel memory from the C heap, with NumPy's huge-page advice for large blocks.
#include "frame_memory.h"

#include <stdint.h>
#include <stdlib.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// NumPy advises its arrays from this size up; the same rule keeps a grab and numpy.zeros alike.
const size_t hugePageAdviceBytes = size_t{4} << 20;

void adviseHugePages(void *block, size_t byteCount) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (byteCount < hugePageAdviceBytes) {
        return;
    }
    long pageBytes = sysconf(_SC_PAGESIZE);
    if (pageBytes <= 0) {
        return;
    }
    uintptr_t page = static_cast<uintptr_t>(pageBytes);
    uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    uintptr_t alignedBegin = (begin + page - 1) / page * page;
    uintptr_t alignedEnd = (begin + byteCount) / page * page;
    if (alignedEnd > alignedBegin) {
        // Only advice: a system without huge pages just keeps its small ones.
        madvise(reinterpret_cast<void *>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)byteCount;
#endif
}

}  // namespace

void *allocateFrameMemory(size_t byteCount) {
    // calloc(0) may answer null; an empty frame still gets a block of its own.
    size_t bytes = byteCount > 0 ? byteCount : 1;
    void *block = calloc(bytes, 1);
    if (block != nullptr) {
        adviseHugePages(block, bytes);
    }
    return block;
}

void releaseFrameMemory(void *block) {
    free(block);
}
