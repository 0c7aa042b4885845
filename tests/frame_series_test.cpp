// The series rules of the core: which frame sets the geometry, which frames keep their bytes, the texts.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "frame_series.h"

namespace {

CameraFrame frameOf(int32_t width, int32_t height, uint16_t bits, uint32_t bufferSize) {
    CameraFrame frame{};
    frame.width = width;
    frame.height = height;
    frame.bits = bits;
    frame.bufferSize = bufferSize;
    return frame;
}

TEST(SeriesReferenceFrame, TheFirstGrabThatWorkedElseFrameZero) {
    struct Case {
        std::vector<QCam_Err> statuses;
        uint32_t reference;
    } cases[] = {
        {{0, 0, 0}, 0},
        {{15, 0, 0}, 1},
        {{15, 23, 0, 15}, 2},
        {{15, 15}, 0},  // none worked
        {{0}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(seriesReferenceFrame(c.statuses.data(), static_cast<uint32_t>(c.statuses.size())), c.reference)
            << c.statuses.size() << " frames, first status " << c.statuses[0];
    }
}

// Frame 1 is the reference (frame 0 failed); the others fail, differ in one of width, height and
// depth, or match it. A failed frame reads zero even with the reference's geometry; a frame that
// differs keeps nothing; a kept one its copy length.
TEST(SeriesFrameFate, FailedFramesZeroDifferingFramesZeroAndTheRestTheirBytes) {
    const uint32_t allocated = 24;  // each frame's part of the buffer
    const std::vector<CameraFrame> frames = {
        frameOf(4, 3, 12, 24),    // failed, with the reference's geometry
        frameOf(4, 3, 12, 24),    // the reference: 4 x 3 x 2 bytes
        frameOf(5, 3, 12, 24),    // another width
        frameOf(4, 2, 12, 24),    // another height
        frameOf(4, 3, 8, 24),     // another depth
        frameOf(4, 3, 16, 24),    // another depth in the same element: still differs
        frameOf(4, 3, 12, 10),    // kept, short: its 10 bytes
        frameOf(4, 3, 12, 4000),  // kept: never past its part
        frameOf(7, 7, 12, 24),    // differs and failed: failed
    };
    const std::vector<QCam_Err> statuses = {15, 0, 0, 0, 0, 0, 0, 0, 23};
    const struct {
        SeriesFrameFate fate;
        size_t kept;
    } expected[] = {
        {seriesFrameFailed, 0},  {seriesFrameKept, 24},    {seriesFrameDiffers, 0},
        {seriesFrameDiffers, 0}, {seriesFrameDiffers, 0},  {seriesFrameDiffers, 0},
        {seriesFrameKept, 10},   {seriesFrameKept, 24},    {seriesFrameFailed, 0},
    };
    const uint32_t count = static_cast<uint32_t>(frames.size());
    const uint32_t reference = seriesReferenceFrame(statuses.data(), count);
    ASSERT_EQ(reference, 1u);
    for (uint32_t k = 0; k < count; ++k) {
        EXPECT_EQ(seriesFrameFate(frames.data(), statuses.data(), k, reference), expected[k].fate) << "frame " << k;
        EXPECT_EQ(seriesKeptLength(frames.data(), statuses.data(), k, reference, allocated, 24), expected[k].kept)
            << "frame " << k;
    }
    // No grab worked: frame 0 is the reference, and every frame, itself included, reads zero.
    const std::vector<QCam_Err> allFailed(count, 15);
    for (uint32_t k = 0; k < count; ++k) {
        EXPECT_EQ(seriesFrameFate(frames.data(), allFailed.data(), k, 0), seriesFrameFailed) << "frame " << k;
        EXPECT_EQ(seriesKeptLength(frames.data(), allFailed.data(), k, 0, allocated, 24), 0u) << "frame " << k;
    }
}

TEST(FrameShape, UsableUnsupportedOrInvalidWithItsText) {
    struct Case {
        CameraFrame reference;
        uint32_t frames;
        FrameShapeVerdict verdict;
        uint32_t elementSize;
        size_t frameBytes;
        const char *text;
    } cases[] = {
        {frameOf(4, 3, 12, 0), 5, frameShapeUsable, 2, 24, ""},
        {frameOf(0, 3, 8, 0), 5, frameShapeUsable, 1, 0, ""},
        {frameOf(4, 3, 64, 0), 1, frameShapeUsable, 8, 96, ""},
        {frameOf(4, 3, 65, 0), 1, frameDepthUnsupported, 0, 0, "tavik_grab: Unsupported bit depth: 65"},
        {frameOf(4, 3, 65535, 0), 1, frameDepthUnsupported, 0, 0, "tavik_grab: Unsupported bit depth: 65535"},
        {frameOf(-1, 3, 8, 0), 1, frameSizeInvalid, 1, 0, "tavik_grab: Invalid frame size: -1 x 3"},
        {frameOf(4, INT32_MIN, 8, 0), 1, frameSizeInvalid, 1, 0, "tavik_grab: Invalid frame size: 4 x -2147483648"},
        // One frame within reach (on 64 bits), so many of them not.
        {frameOf(INT32_MAX, 2, 16, 0), UINT32_MAX, frameSizeInvalid, 2, 0,
         "tavik_grab: Invalid frame size: 2147483647 x 2"},
    };
    for (const Case &c : cases) {
        const FrameShape shape = frameShapeOf(&c.reference, c.frames);
        EXPECT_EQ(shape.verdict, c.verdict) << c.text;
        EXPECT_EQ(shape.choice.elementSize, c.elementSize) << c.text;
        EXPECT_EQ(shape.frameBytes, c.frameBytes) << c.text;
        char text[frameTextSize];
        memset(text, 'x', sizeof text);
        frameShapeText(&shape, &c.reference, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    // An unsupported depth's empty output has the class the table names for it.
    EXPECT_EQ(frameShapeOf(&cases[3].reference, 1).choice.classNumber, matrixClassUnsupportedDepth);
}

TEST(FrameDiffersText, NamesTheFrameCountedFromOneAndFitsItsBuffer) {
    char text[frameTextSize];
    frameDiffersText(0, text, sizeof text);
    EXPECT_STREQ(text, "tavik_grab: Frame 1 differs from the first.");
    frameDiffersText(UINT32_MAX - 1, text, sizeof text);
    EXPECT_STREQ(text, "tavik_grab: Frame 4294967295 differs from the first.");
    char small[12];
    frameDiffersText(2, small, sizeof small);
    EXPECT_STREQ(small, "tavik_grab:");
}

}  // namespace
