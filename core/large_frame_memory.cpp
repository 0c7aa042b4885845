// Huge-page mappings and advice: anonymous mappings with madvise on Linux, VirtualAlloc on Windows.
#include "large_frame_memory.h"

#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

// Large pages on Windows need a privilege that a MATLAB user rarely has; a plain committed region
// is zeroed by the system and still spares the heap.
void *mapLargePages(size_t byteCount) {
    return VirtualAlloc(nullptr, byteCount, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapLargePages(void *mapping, size_t) {
    VirtualFree(mapping, 0, MEM_RELEASE);
}

void releaseLargePagesBelow(void *mapping, size_t byteCount) {
    const size_t pageBytes = 4096;
    size_t whole = byteCount / pageBytes * pageBytes;
    if (whole > 0) {
        VirtualFree(mapping, whole, MEM_DECOMMIT);
    }
}

void adviseLargePages(void *, size_t) {}

#else

namespace {

const size_t hugePageBytes = size_t{2} << 20;

size_t roundUpToHugePages(size_t byteCount) {
    return (byteCount + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
}

}  // namespace

void *mapLargePages(size_t byteCount) {
    if (byteCount == 0 || byteCount > SIZE_MAX - 2 * hugePageBytes) {
        return nullptr;
    }
    // Map one huge page more than needed, then trim both ends to huge-page alignment.
    size_t length = roundUpToHugePages(byteCount);
    size_t reserved = length + hugePageBytes;
    void *start = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        return nullptr;
    }
    uintptr_t first = reinterpret_cast<uintptr_t>(start);
    uintptr_t aligned = (first + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    size_t head = aligned - first;
    if (head > 0) {
        munmap(start, head);
    }
    size_t tail = reserved - head - length;
    if (tail > 0) {
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    }
    void *mapping = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(mapping, length, MADV_HUGEPAGE);
#endif
    return mapping;
}

void unmapLargePages(void *mapping, size_t byteCount) {
    munmap(mapping, roundUpToHugePages(byteCount));
}

void releaseLargePagesBelow(void *mapping, size_t byteCount) {
    const size_t pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t whole = byteCount / pageBytes * pageBytes;
    if (whole > 0) {
        madvise(mapping, whole, MADV_DONTNEED);
    }
}

void adviseLargePages(void *memory, size_t byteCount) {
#ifdef MADV_HUGEPAGE
    uintptr_t begin = reinterpret_cast<uintptr_t>(memory);
    if (byteCount < largeFrameBytes || begin > UINTPTR_MAX - byteCount) {
        return;
    }
    uintptr_t alignedBegin = (begin + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    uintptr_t alignedEnd = (begin + byteCount) / hugePageBytes * hugePageBytes;
    if (alignedEnd > alignedBegin) {
        madvise(reinterpret_cast<void *>(alignedBegin), alignedEnd - alignedBegin, MADV_HUGEPAGE);
    }
#else
    (void)memory;
    (void)byteCount;
#endif
}

#endif
