// tavik_grab as a user runs it with the GenICam driver, against Aravis' fake GigE Vision camera on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "run_process.h"

#ifndef TAVIK_GRAB_PATH
#error "TAVIK_GRAB_PATH names the console program under test"
#endif
#ifndef TAVIK_GENICAM_DIR
#error "TAVIK_GENICAM_DIR names the GenICam driver's folder"
#endif

namespace {

// Each call starts the console program in a process of its own, with the options placed after the
// program path, so every run loads the driver afresh. The driver's folder goes in through
// LD_LIBRARY_PATH and its settings through QCAM_GENICAM; the cases then judge only the exit status
// and the two captured outputs.
ProcessResult grabWith(const char *settings, const std::vector<std::string> &options = {}) {
    std::vector<std::string> arguments = {TAVIK_GRAB_PATH};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runProcess(arguments, {{"LD_LIBRARY_PATH", TAVIK_GENICAM_DIR}, {"QCAM_GENICAM", settings}});
}

// Every value of a report's field, in the reports' order.
std::vector<unsigned long long> fieldValues(const std::string &output, const char *field) {
    std::vector<unsigned long long> values;
    // The leading space and the colon hold the match to a whole field name: " stream.frameId: 7"
    // gives 7. A field absent from the output gives an empty list, so callers check the size
    // before indexing.
    std::regex line(std::string(" ") + field + ": ([0-9]+)");
    for (std::sregex_iterator match(output.begin(), output.end(), line), end; match != end; ++match) {
        values.push_back(std::stoull((*match)[1]));
    }
    return values;
}

// Takes the first report's number only. A missing field gives -1, which the digits-only pattern
// can never yield.
long frameNumberOf(const std::string &report) {
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(" origFrame.frameNumber: ([0-9]+)\n"))) {
        return -1;
    }
    return std::stol(match[1]);
}

// The pixel format is named because the camera keeps what an earlier program set, and the sizes
// expected below hold for one byte per pixel.
const char *const fakeCamera = "interfaces=none;address=127.0.0.1;pixelformat=Mono8";

TEST(GenicamConsole, GrabsTheFakeCameraTwiceInARow) {
    ProcessResult first = grabWith(fakeCamera);
    ProcessResult second = grabWith(fakeCamera);
    for (const ProcessResult *run : {&first, &second}) {
        EXPECT_EQ(run->exitStatus, 0) << run->standardOutput << run->standardError;
        EXPECT_EQ(run->standardError, "");
        EXPECT_NE(run->standardOutput.find("Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 1\n"),
                  std::string::npos)
            << run->standardOutput;
        // 512 x 512 is 262144 pixels, and at 8 bits each also 262144 bytes. 17301505 is
        // 0x01080001, the Mono8 value in decimal.
        EXPECT_NE(run->standardOutput.find(" origFrame.bufferSize: 262144 [bytes]\n origFrame.format: 17301505\n"
                                           " origFrame.width: 512 [pixels]\n origFrame.height: 512 [pixels]\n"
                                           " origFrame.size: 262144 [pixels]\n origFrame.bits: 8 [bits/pixel]\n"),
                  std::string::npos)
            << run->standardOutput;
        EXPECT_NE(run->standardOutput.find(" origFrame.errorCode: 0\n"), std::string::npos);
    }
    long firstNumber = frameNumberOf(first.standardOutput);
    // Stops here on -1 or 0, from which no next number could be worked out.
    ASSERT_GT(firstNumber, 0);
    // The count carries on from one process to the next, so nothing else may grab between the two
    // runs. It skips 0 when it wraps: 65534 is followed by 65535, and 65535 by 1.
    EXPECT_EQ(frameNumberOf(second.standardOutput), firstNumber == 65535 ? 1 : firstNumber + 1);
}

TEST(GenicamConsole, RefusedSettingIsOneLineAndAFailedLoad) {
    ProcessResult run = grabWith("interfaces=none;timeout=soon");
    EXPECT_EQ(run.exitStatus, 1);
    // The whole error output is compared, so one extra line from the driver or a library fails the
    // case.
    EXPECT_EQ(run.standardError,
              "QCamDriver (GenICam): QCAM_GENICAM: setting 'timeout=soon': expected a whole number of milliseconds "
              "from 1 to 600000\n");
    EXPECT_EQ(run.standardOutput, "tavik_grab\nQCam_Err: qerrBadSettings\ntavik_grab: Failed to load camera driver.\n");
}

// Run against a camera started afresh and put back after, since the rate stays on the camera: 100
// consecutive frames of its stream at a rate it sustains on a busy machine, each report with the next
// id and no frame lost, none said lost.
TEST(GenicamConsoleStream, ASeriesOf100At50FramesASecondIsConsecutive) {
    auto start = std::chrono::steady_clock::now();
    ProcessResult run = grabWith(fakeCamera, {"--quiet", "--frames", "100", "--set", "AcquisitionFrameRate=50"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    EXPECT_EQ(run.standardOutput.find(" lost during the "), std::string::npos) << run.standardOutput;
    std::vector<unsigned long long> ids = fieldValues(run.standardOutput, "stream.frameId");
    std::vector<unsigned long long> lost = fieldValues(run.standardOutput, "stream.lostBefore");
    std::vector<unsigned long long> errors = fieldValues(run.standardOutput, "origFrame.errorCode");
    // The three sizes are asserted because the loop indexes all the lists by the same k.
    ASSERT_EQ(ids.size(), 100u) << run.standardOutput;
    ASSERT_EQ(lost.size(), 100u);
    ASSERT_EQ(errors.size(), 100u);
    EXPECT_GT(ids[0], 0u);
    for (size_t k = 0; k < ids.size(); ++k) {
        // With a first id of 1 the last report, k = 99, must carry 100. No wrap is allowed for,
        // unlike in the two-run case.
        EXPECT_EQ(ids[k], ids[0] + k) << "report " << k;
        EXPECT_EQ(lost[k], 0u) << "report " << k;
        EXPECT_EQ(errors[k], 0u) << "report " << k;
    }
    printf("console --frames 100 at 50 a second: ids %llu to %llu, %.2f s\n", ids.front(), ids.back(), seconds);
}

// Run with the fake camera stopped: the listed address fails at the open, as a failed open does.
TEST(GenicamConsoleGone, CameraGoneFailsTheOpenInTime) {
    auto start = std::chrono::steady_clock::now();
    ProcessResult run = grabWith(fakeCamera);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitStatus, 1);
    // A failed load exits with 1 as well, so this text is what shows that the listing worked and
    // the open failed.
    EXPECT_NE(run.standardOutput.find(" isOpen: 0\n\nQCam_Err: qerrDriverConnection\ntavik_grab: Failed to open camera.\n"),
              std::string::npos)
        << run.standardOutput;
    // The limit covers the whole process: start, load, listing and the refused open.
    EXPECT_LT(seconds, 15.0);
    printf("console with the camera gone: %.2f s\n", seconds);
}

}  // namespace
