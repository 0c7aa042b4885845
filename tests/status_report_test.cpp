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

std::string unrecognized(long long code) {
    return "QCam_Err: Unrecognized QCam_Err value - " + std::to_string(code) + "\n";
}

TEST(ReportCameraStatus, EveryCodeHasItsMessage) {
    const char *names[33] = {nullptr, "qerrNotSupported", "qerrInvalidValue", "qerrBadSettings", "qerrNoUserDriver",
                             "qerrNoFirewireDriver", "qerrDriverConnection", "qerrDriverAlreadyLoaded",
                             "qerrDriverNotLoaded", nullptr, nullptr, "qerrInvalidCameraId", "qerrNoMoreConnections",
                             "qerrHardwareFault", "qerrFirewireFault", "qerrCameraFault", "qerrDriverFault",
                             "qerrInvalidFrameIndex", "qerrBufferTooSmall", "qerrOutOfMemory",
                             "qerrOutOfSharedMemory", "qerrBusy", "qerrQueueFull", "qerrCancelled",
                             "qerrNotStreaming", "qerrLostSync", "qerrBlackFill", "qerrFirewireOverflow",
                             "qerrUnplugged", "qerrAccessDenied", "qerrStreamFault", "qerrQCamUpdateNeeded",
                             "qerrRoiTooSmall"};
    for (int code = 1; code <= 32; ++code) {
        capturedText.clear();
        EXPECT_EQ(reportCameraStatus(captureSink, code), 1) << code;
        std::string expected = names[code] ? std::string("QCam_Err: ") + names[code] + "\n" : unrecognized(code);
        EXPECT_EQ(capturedText, expected) << code;
    }
}

TEST(ReportCameraStatus, SuccessPrintsNothing) {
    capturedText.clear();
    EXPECT_EQ(reportCameraStatus(captureSink, 0), 0);
    EXPECT_EQ(capturedText, "");
}

TEST(ReportCameraStatus, CodesWithoutANameAreUnrecognized) {
    for (long long code : {9LL, 10LL, -1LL, 33LL, static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX)}) {
        capturedText.clear();
        EXPECT_EQ(reportCameraStatus(captureSink, static_cast<QCam_Err>(code)), 1) << code;
        EXPECT_EQ(capturedText, unrecognized(code)) << code;
    }
}

}  // namespace
