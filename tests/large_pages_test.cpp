// Mappings for large frames: aligned for huge pages, zeroed, writable end to end, and released.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "large_frame_memory.h"

namespace {

TEST(LargePages, MappingIsAlignedZeroedAndWritableToItsEnd) {
    // Sizes on and off the huge-page boundary.
    for (size_t bytes : {size_t{largeFrameBytes}, size_t{largeFrameBytes} + 3, size_t{5} << 20}) {
        SCOPED_TRACE(bytes);
        unsigned char *mapping = static_cast<unsigned char *>(mapLargePages(bytes));
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mapping) % (2u << 20), 0u);
        size_t nonzero = 0;
        for (size_t k = 0; k < bytes; k += 4096) {
            nonzero += mapping[k] != 0;
        }
        EXPECT_EQ(nonzero, 0u);
        EXPECT_EQ(mapping[bytes - 1], 0);
        memset(mapping, 0x5A, bytes);
        unmapLargePages(mapping, bytes);
    }
    EXPECT_EQ(mapLargePages(0), nullptr);
    EXPECT_EQ(mapLargePages(SIZE_MAX), nullptr);
}

}  // namespace
