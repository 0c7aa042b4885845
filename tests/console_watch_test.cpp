// tavik_grab --watch as a user runs it on the simulated camera: a line a second, --frames N, Ctrl-C, failures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_process.h"

#ifndef TAVIK_GRAB_PATH
#error "TAVIK_GRAB_PATH names the console program under test"
#endif

namespace {

ProcessResult runWatch(const char *settings, std::vector<std::string> arguments, const char *libraryPath = nullptr) {
    arguments.insert(arguments.begin(), TAVIK_GRAB_PATH);
    std::vector<std::pair<std::string, const char *>> environment{{"QCAM_SIM", settings}};
    if (libraryPath != nullptr) {
        environment.push_back({"LD_LIBRARY_PATH", libraryPath});
    }
    return runProcess(arguments, environment);
}

struct WatchLine {
    unsigned long long frames;
    double rate;
    unsigned long long lost;
};

// The lines of a second ("tavik_grab: F frames, R frames/s, L lost"), in their order.
std::vector<WatchLine> secondLines(const std::string &output) {
    static const std::regex line("(^|\n)tavik_grab: ([0-9]+) frames, ([0-9.]+) frames/s, ([0-9]+) lost(?=\n)");
    std::vector<WatchLine> lines;
    for (std::sregex_iterator match(output.begin(), output.end(), line), end; match != end; ++match) {
        lines.push_back({std::stoull((*match)[2]), std::stod((*match)[3]), std::stoull((*match)[4])});
    }
    return lines;
}

// The watch's last line: "tavik_grab: F frames in T s, R frames/s, L lost", as (F, T, L); F -1 when absent.
struct SummaryLine {
    long long frames = -1;
    double seconds = 0;
    unsigned long long lost = 0;
};
SummaryLine summaryLine(const std::string &output) {
    static const std::regex line("\ntavik_grab: ([0-9]+) frames in ([0-9.]+) s, [0-9.]+ frames/s, ([0-9]+) lost\n");
    std::smatch match;
    SummaryLine summary;
    if (std::regex_search(output, match, line)) {
        summary = {std::stoll(match[1]), std::stod(match[2]), std::stoull(match[3])};
    }
    return summary;
}

TEST(ConsoleWatch, PrintsALineASecondAtTheCamerasRateAndEndsAfterNFrames) {
    ProcessResult result =
        runWatch("width=8;height=8", {"--watch", "--frames", "50", "--set", "AcquisitionFrameRate=20"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_EQ(result.standardError, "");
    EXPECT_NE(result.standardOutput.find("Found 1 cameras.\n"), std::string::npos);
    EXPECT_NE(result.standardOutput.find("\ntavik_grab: Watching; Ctrl-C stops.\n"), std::string::npos);
    // 50 frames at 20 a second: two seconds' lines at about that rate, the frames growing.
    std::vector<WatchLine> lines = secondLines(result.standardOutput);
    ASSERT_GE(lines.size(), 2u) << result.standardOutput;
    EXPECT_LE(lines.size(), 3u) << result.standardOutput;
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(lines[k].rate, 20.0, 4.0) << result.standardOutput;
        EXPECT_EQ(lines[k].lost, 0u);
        EXPECT_LT(k == 0 ? 0 : lines[k - 1].frames, lines[k].frames);
    }
    SummaryLine summary = summaryLine(result.standardOutput);
    EXPECT_EQ(summary.frames, 50) << result.standardOutput;
    EXPECT_NEAR(summary.seconds, 2.5, 0.6);
    EXPECT_EQ(summary.lost, 0u);
}

TEST(ConsoleWatch, CountsTheFramesTheCameraLost) {
    // Every 4th frame lost on the way: 12 frames taken are ids 1 to 15 less 4, 8 and 12.
    ProcessResult result = runWatch("width=8;height=8;drop=every:4",
                                    {"--watch", "--quiet", "--frames", "12", "--set", "AcquisitionFrameRate=100"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    SummaryLine summary = summaryLine("\n" + result.standardOutput);
    EXPECT_EQ(summary.frames, 12) << result.standardOutput;
    EXPECT_EQ(summary.lost, 3u);
}

TEST(ConsoleWatch, CtrlCStopsTheStreamAndClosesTheCamera) {
    std::vector<std::string> arguments{TAVIK_GRAB_PATH, "--watch", "--quiet", "--set", "AcquisitionFrameRate=50"};
    // Pressed after the first second's line; the watch ends there, status 130.
    ProcessResult result = runProcessInterrupted(arguments, {{"QCAM_SIM", "width=8;height=8"}}, " frames/s, ");
    EXPECT_EQ(result.exitStatus, 130) << result.standardOutput;
    EXPECT_EQ(result.standardError, "");
    SummaryLine summary = summaryLine("\n" + result.standardOutput);
    ASSERT_GE(summary.frames, 40) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("\ntavik_grab: Interrupted after " + std::to_string(summary.frames) +
                                         " frames.\n"),
              std::string::npos)
        << result.standardOutput;
    // The close comes after Ctrl-C: a close told to fail says so, and the status stays Ctrl-C's.
    result = runProcessInterrupted(arguments, {{"QCAM_SIM", "width=8;height=8;fail=close:13"}}, " frames/s, ");
    EXPECT_EQ(result.exitStatus, 130) << result.standardOutput;
    std::regex closedAfterCtrlC("lost\nQCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n"
                                "tavik_grab: [0-9]+ frames in [0-9.]+ s, [0-9.]+ frames/s, 0 lost\n"
                                "tavik_grab: Interrupted after [0-9]+ frames.\n$");
    EXPECT_TRUE(std::regex_search(result.standardOutput, closedAfterCtrlC)) << result.standardOutput;
}

struct FailureCase {
    const char *settings;
    std::vector<std::string> arguments;
    const char *said;  // in the output
    int exitStatus;
};

TEST(ConsoleWatch, FailuresEndItWithTheirStatus) {
    const FailureCase cases[] = {
        {"cameras=0", {}, "", 2},
        {"inuse=0", {}, "Camera seems to be in use.", 2},
        {"fail=open:29", {}, "tavik_grab: Failed to open camera.\n", 1},
        {"width=8;height=8", {"--set", "Gain=200"}, "tavik_grab: Failed to apply camera settings: Gain=200", 1},
        {"width=8;height=8;fail=start:13", {}, "tavik_grab: Failed to start the camera's stream.\n", 3},
        // The camera gone mid-stream: the stream ends early, said once, and the frames so far summed up.
        {"width=8;height=8;fail=take:28:1:20", {"--set", "AcquisitionFrameRate=100"}, "The camera's stream ended after",
         3},
        // A frame that failed: counted in the lines, and the status of a failed grab.
        {"width=8;height=8;fail=grab:15:1:2", {"--frames", "5", "--set", "AcquisitionFrameRate=100"}, ", 1 failed\n", 3},
    };
    for (const FailureCase &c : cases) {
        std::vector<std::string> arguments{"--watch", "--quiet"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.settings);
        ProcessResult result = runWatch(c.settings, arguments);
        EXPECT_NE(result.standardOutput.find(c.said), std::string::npos) << result.standardOutput;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.standardOutput;
    }
}

TEST(ConsoleWatch, ADriverWithoutAStreamIsWatchedOneAcquisitionAFrame) {
    ProcessResult result =
        runWatch("width=8;height=8;grabms=20", {"--watch", "--quiet", "--frames", "5"}, TAVIK_SIX_OPERATIONS_DIR);
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_EQ(summaryLine("\n" + result.standardOutput).frames, 5) << result.standardOutput;
}

}  // namespace
