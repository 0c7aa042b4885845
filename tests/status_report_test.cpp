// Every driver status code maps to its one message, or to none for success.
#include <gtest/gtest.h>

#include <climits>

#include "status_report.h"
#include "capture_sink.h"

namespace {

struct StatusCase {
    QCam_Err status;
    const char *message;
};

// The code is a long long so that the callers can pass any 32-bit status and have it printed with
// its sign.
std::string unrecognized(long long code) {
    return "QCam_Err: Unrecognized QCam_Err value - " + std::to_string(code) + "\n";
}

// Codes 1 to 32: a name, or the unrecognized message where the driver's list has a gap (9 and 10).
const char *const names[33] = {nullptr, "qerrNotSupported", "qerrInvalidValue", "qerrBadSettings", "qerrNoUserDriver",
                               "qerrNoFirewireDriver", "qerrDriverConnection", "qerrDriverAlreadyLoaded",
                               "qerrDriverNotLoaded", nullptr, nullptr, "qerrInvalidCameraId", "qerrNoMoreConnections",
                               "qerrHardwareFault", "qerrFirewireFault", "qerrCameraFault", "qerrDriverFault",
                               "qerrInvalidFrameIndex", "qerrBufferTooSmall", "qerrOutOfMemory",
                               "qerrOutOfSharedMemory", "qerrBusy", "qerrQueueFull", "qerrCancelled",
                               "qerrNotStreaming", "qerrLostSync", "qerrBlackFill", "qerrFirewireOverflow",
                               "qerrUnplugged", "qerrAccessDenied", "qerrStreamFault", "qerrQCamUpdateNeeded",
                               "qerrRoiTooSmall"};

// GoogleTest allows only letters, digits and underscores in these names, so -1 becomes Minus1.
// Negating in long long keeps INT32_MIN from overflowing.
std::string codeName(long long code) {
    return code < 0 ? "Minus" + std::to_string(-code) : std::to_string(code);
}

class EveryCode : public ::testing::TestWithParam<int> {
protected:
    // The tests compare the whole of capturedText, so nothing may remain from the code before.
    void SetUp() override { capturedText.clear(); }
};

TEST_P(EveryCode, HasItsMessage) {
    int code = GetParam();
    EXPECT_EQ(reportCameraStatus(captureSink, code), 1);
    EXPECT_EQ(capturedText, names[code] ? std::string("QCam_Err: ") + names[code] + "\n" : unrecognized(code));
}

// Range leaves out its end, so the codes are 1 to 32 and names[code] stays within its 33 entries.
INSTANTIATE_TEST_SUITE_P(ReportCameraStatus, EveryCode, ::testing::Range(1, 33),
                         [](const ::testing::TestParamInfo<int> &info) { return "Code" + codeName(info.param); });

// Plain TEST has no fixture, so it clears the text itself. Success returns 0 where the other codes
// return 1.
TEST(ReportCameraStatus, SuccessPrintsNothing) {
    capturedText.clear();
    EXPECT_EQ(reportCameraStatus(captureSink, 0), 0);
    EXPECT_EQ(capturedText, "");
}

// A type of its own keeps these parameters away from HasItsMessage, which would index names with
// -1 or INT32_MAX.
class CodeWithoutAName : public EveryCode {};

TEST_P(CodeWithoutAName, IsUnrecognized) {
    long long code = GetParam();
    EXPECT_EQ(reportCameraStatus(captureSink, static_cast<QCam_Err>(code)), 1);
    EXPECT_EQ(capturedText, unrecognized(code));
}

// The gap in the list, the nearest code on either side of it, and both ends of the 32-bit range.
INSTANTIATE_TEST_SUITE_P(ReportCameraStatus, CodeWithoutAName, ::testing::Values(9, 10, -1, 33, INT32_MIN, INT32_MAX),
                         [](const ::testing::TestParamInfo<int> &info) { return "Code" + codeName(info.param); });

}  // namespace
