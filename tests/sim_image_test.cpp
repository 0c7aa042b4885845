// The simulated camera's picture drawing: what it refuses rather than overrun.
#include <gtest/gtest.h>

#include "sim_image.h"

namespace {

// With 32-bit sizes, the three working rows of a frame that a buffer can still hold (here 1.6 GB
// in one row) add up past what a size can count: the drawing must refuse, not wrap and overrun.
TEST(SimImage, WorkingRowsTooBigToCountAreRefused) {
    if (sizeof(size_t) > 4) {
        GTEST_SKIP() << "only 32-bit sizes can wrap here";
    }
    uint8_t buffer[1] = {};
    EXPECT_FALSE(fillTestImage(buffer, 200000000u, 1u, 8u, 64u, 0u));
    EXPECT_EQ(buffer[0], 0u);
}

}  // namespace
