// The host-free rules of the output matrix: class by depth, data size without overflow, copy length, the copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame_layout.h"

namespace {

TEST(ChooseMatrixClass, EveryBoundOfTheTable) {
    struct Case {
        uint32_t bits;
        bool supported;
        int classNumber;
        uint32_t elementSize;
    } cases[] = {
        {0, true, 8, 1},   {8, true, 8, 1},   {9, true, 10, 2},   {16, true, 10, 2},    {17, true, 12, 4},
        {24, true, 12, 4}, {32, true, 12, 4}, {33, true, 14, 8},  {64, true, 14, 8},    {65, false, 12, 0},
        {65535, false, 12, 0},
    };
    for (const Case &c : cases) {
        MatrixClassChoice choice = chooseMatrixClass(c.bits);
        EXPECT_EQ(choice.supported, c.supported) << c.bits;
        EXPECT_EQ(choice.classNumber, c.classNumber) << c.bits;
        EXPECT_EQ(choice.elementSize, c.elementSize) << c.bits;
    }
}

TEST(MatrixDataSize, ExactOrRefusedNeverWrapped) {
    size_t size = 7;
    EXPECT_TRUE(matrixDataSize(4, 3, 4, &size));
    EXPECT_EQ(size, 48u);
    EXPECT_TRUE(matrixDataSize(0, INT32_MAX, 8, &size));
    EXPECT_EQ(size, 0u);

    size = 7;
    EXPECT_FALSE(matrixDataSize(-1, 3, 1, &size));
    EXPECT_FALSE(matrixDataSize(3, INT32_MIN, 1, &size));
    EXPECT_EQ(size, 7u);
    // (2^31 - 1)^2 x 8 is over 2^64: refused rather than wrapped to a small size.
    EXPECT_FALSE(matrixDataSize(INT32_MAX, INT32_MAX, 8, &size));
    if (sizeof(size_t) == 8) {
        EXPECT_TRUE(matrixDataSize(65536, 65536, 1, &size));
        EXPECT_EQ(static_cast<uint64_t>(size), uint64_t{1} << 32);
        EXPECT_TRUE(matrixDataSize(INT32_MAX, INT32_MAX, 1, &size));
        EXPECT_EQ(static_cast<uint64_t>(size), uint64_t{INT32_MAX} * uint64_t{INT32_MAX});
    } else {
        // Where size_t is 32 bits, 2^32 bytes could never be allocated.
        EXPECT_FALSE(matrixDataSize(65536, 65536, 1, &size));
    }
}

TEST(CopyLength, SmallestOfWhatWasWrittenAllocatedAndHeld) {
    EXPECT_EQ(copyLength(12, 12, 12), 12u);
    EXPECT_EQ(copyLength(36, 36, 48), 36u);         // buffer shorter than the matrix
    EXPECT_EQ(copyLength(100000, 12, 12), 12u);     // driver raised bufferSize
    EXPECT_EQ(copyLength(UINT32_MAX, 12, 48), 12u); // never past the allocated buffer
    EXPECT_EQ(copyLength(5, 12, 12), 5u);
    EXPECT_EQ(copyLength(48, 48, 0), 0u);           // empty matrix
}

// The kept bytes copied, the rest zero whatever was there, and nothing past the part touched.
TEST(FillFrameBytes, KeptBytesThenZerosInPlaceOrCopied) {
    const std::vector<unsigned char> source = {1, 2, 3, 4, 5, 6};
    struct Case {
        size_t kept;
        bool inPlace;
        bool partZeroed;
        std::vector<unsigned char> expected;  // the part's 6 bytes, then the guard
    } cases[] = {
        {6, false, false, {1, 2, 3, 4, 5, 6, 0xEE}},
        {4, false, false, {1, 2, 3, 4, 0, 0, 0xEE}},
        {0, false, false, {0, 0, 0, 0, 0, 0, 0xEE}},          // a frame that failed or differs
        {4, true, false, {1, 2, 3, 4, 0, 0, 0xEE}},           // the driver wrote past what it says
        {0, true, false, {0, 0, 0, 0, 0, 0, 0xEE}},
        {4, false, true, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE}},     // zeros left to the host that zeroed it
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> part(7, 0xEE);
        if (c.inPlace) {
            std::copy(source.begin(), source.end(), part.begin());
        }
        fillFrameBytes(part.data(), c.inPlace ? part.data() : source.data(), c.kept, 6, c.partZeroed);
        EXPECT_EQ(part, c.expected) << "kept " << c.kept << (c.inPlace ? " in place" : "");
    }
}

}  // namespace
