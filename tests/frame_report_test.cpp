// The console's frame report: every field, its signedness, and the pointer's written form.
#include <gtest/gtest.h>

#include <cstring>

#include "capture_sink.h"
#include "console_report.h"
#include "frame_report.h"

namespace {

// Checks the frame report's text at the extremes of its fields. The pointer's written form is
// tested alone, then inside whole reports that printFrameReport sends through captureSink into
// capturedText. The report tests share that text, so they empty it before each print.
TEST(FormatPointer, FullWidthLowercaseHexOrNull) {
    char text[pointerTextSize];
    formatPointer(nullptr, text);
    EXPECT_STREQ(text, "(null)");

    formatPointer(reinterpret_cast<void *>(static_cast<uintptr_t>(0xA0B1C)), text);
    // The value has five hex digits, so the zeros fill the pointer's width less five: 11 with
    // 8-byte pointers.
    std::string expected = "0x" + std::string(2 * sizeof(void *) - 5, '0') + "a0b1c";
    EXPECT_EQ(std::string(text), expected);

    formatPointer(reinterpret_cast<void *>(~static_cast<uintptr_t>(0)), text);
    EXPECT_EQ(std::string(text), "0x" + std::string(2 * sizeof(void *), 'f'));
}

TEST(PrintFrameReport, EveryFieldInOrderWithItsSignedness) {
    CameraFrame frame{};
    frame.pBuffer = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1234));
    // All 32 bits set must print as -1, the first value expected below, while the 16-bit
    // frameNumber 0xFFFF must stay 65535.
    frame.bufferSize = 0xFFFFFFFFu;
    frame.format = 3;
    frame.width = 1392;
    frame.height = 1040;
    frame.size = 1447680;
    frame.bits = 12;
    frame.frameNumber = 0xFFFF;
    frame.bayerPattern = -1;
    frame.errorCode = INT32_MIN;
    frame.timeStamp = INT32_MAX;
    capturedText.clear();
    printFrameReport(captureSink, &frame, nullptr);
    EXPECT_EQ(capturedText, expectedConsoleReport({-1, 3, 1392, 1040, 1447680, 12, 65535, -1, INT32_MIN, INT32_MAX},
                                                  "0x" + std::string(2 * sizeof(void *) - 4, '0') + "1234"));

    frame.pBuffer = nullptr;
    // Read as signed, this depth would print as -1.
    frame.bits = 0xFFFF;
    capturedText.clear();
    printFrameReport(captureSink, &frame, nullptr);
    EXPECT_NE(capturedText.find(" origFrame.pBuffer: @(null)\n"), std::string::npos);
    EXPECT_NE(capturedText.find(" origFrame.bits: 65535 [bits/pixel]\n"), std::string::npos);
}

// A frame of a stream: the stream's three fields after the record's, whole in 64 bits, before the blank line.
TEST(PrintFrameReport, StreamFieldsAfterTheRecordsWhenTheFrameWasStreamed) {
    CameraFrame frame{};
    frame.bufferSize = 4;
    // The second value is 2^53 + 1, which a double cannot hold, so passing through one would
    // change its last digit.
    const FrameStamp stamp{UINT64_MAX, 9007199254740993ull, 12};
    capturedText.clear();
    printFrameReport(captureSink, &frame, &stamp);
    EXPECT_EQ(capturedText, expectedConsoleReport(untouchedFrame(4), "(null)", &stamp));
}

}  // namespace
