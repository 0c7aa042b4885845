// tavik_grab as a user runs it, against the simulated camera: whole output, error output, exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "run_process.h"

#ifndef TAVIK_GRAB_PATH
#error "TAVIK_GRAB_PATH names the console program under test"
#endif

namespace {

// The same cases serve another build of the program (the 32-bit Windows one, under wine):
// TAVIK_GRAB_PROGRAM names it, TAVIK_TARGET_POINTER_BYTES gives its pointer size, and
// TAVIK_TEST_CRLF=1 accepts the line ends of a Windows console's text mode.
std::string programUnderTest() {
    const char *program = getenv("TAVIK_GRAB_PROGRAM");
    return program ? program : TAVIK_GRAB_PATH;
}

int targetPointerBytes() {
    const char *bytes = getenv("TAVIK_TARGET_POINTER_BYTES");
    return bytes ? atoi(bytes) : static_cast<int>(sizeof(void *));
}

std::string withUnixLineEnds(const std::string &text) {
    const char *crlf = getenv("TAVIK_TEST_CRLF");
    if (crlf == nullptr || std::string(crlf) != "1") {
        return text;
    }
    return std::regex_replace(text, std::regex("\r\n"), "\n");
}

const std::string banner = "tavik_grab\n";
const std::string defaultCamera =
    "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n";

std::string report(const std::string &bufferSize, const std::string &rest) {
    return "tavikmex_grab -\n origFrame.pBuffer: @<pointer>\n origFrame.bufferSize: " + bufferSize + " [bytes]\n" +
           rest + "\n";
}

const std::string defaultFields =
    " origFrame.format: 3\n origFrame.width: 1392 [pixels]\n origFrame.height: 1040 [pixels]\n"
    " origFrame.size: 1447680 [pixels]\n origFrame.bits: 12 [bits/pixel]\n origFrame.frameNumber: 1\n"
    " origFrame.bayerPattern: 0\n origFrame.errorCode: 0\n origFrame.timeStamp: 50\n";
// What a record that the driver never filled prints: the console starts from a zeroed record.
const std::string untouchedFields =
    " origFrame.format: 0\n origFrame.width: 0 [pixels]\n origFrame.height: 0 [pixels]\n"
    " origFrame.size: 0 [pixels]\n origFrame.bits: 0 [bits/pixel]\n origFrame.frameNumber: 0\n"
    " origFrame.bayerPattern: 0\n origFrame.errorCode: 0\n origFrame.timeStamp: 0\n";

// The buffer's address differs from run to run; its form does not.
std::string withPointerMasked(const std::string &text) {
    static const std::regex pointer("@0x[0-9a-f]{" + std::to_string(2 * targetPointerBytes()) + "}\n");
    return std::regex_replace(text, pointer, "@<pointer>\n");
}

ProcessResult runConsole(const char *settings, std::vector<std::string> extraArguments = {}) {
    std::vector<std::string> arguments{programUnderTest()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    ProcessResult result = runProcess(arguments, {{"QCAM_SIM", settings}});
    result.standardOutput = withUnixLineEnds(result.standardOutput);
    result.standardError = withUnixLineEnds(result.standardError);
    return result;
}

struct ConsoleCase {
    const char *settings;
    std::string output;
    int exitStatus;
};

TEST(ConsoleProcess, EveryPathPrintsExactlyItsText) {
    const std::string loadFailed = "tavik_grab: Failed to load camera driver.\n";
    const ConsoleCase cases[] = {
        {nullptr, banner + defaultCamera + report("2895360", defaultFields), 0},
        {"fail=load:9", banner + "QCam_Err: Unrecognized QCam_Err value - 9\n" + loadFailed, 1},
        {"fail=load:7", banner + "QCam_Err: qerrDriverAlreadyLoaded\n" + loadFailed, 1},
        {"fail=load:-2147483648", banner + "QCam_Err: Unrecognized QCam_Err value - -2147483648\n" + loadFailed, 1},
        {"fail=list:6", banner + "QCam_Err: qerrDriverConnection\ntavik_grab: Failed to list available cameras.\n", 1},
        {"fail=open:29", banner + defaultCamera + "QCam_Err: qerrAccessDenied\ntavik_grab: Failed to open camera.\n", 1},
        {"fail=info:1", banner + defaultCamera + "QCam_Err: qerrNotSupported\ntavik_grab: Failed to get camera info.\n",
         1},
        {"fail=info:1,close:13",
         banner + defaultCamera +
             "QCam_Err: qerrNotSupported\nQCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n"
             "tavik_grab: Failed to get camera info.\n",
         1},
        {"fail=grab:15",
         banner + defaultCamera + "QCam_Err: qerrCameraFault\ntavik_grab: Failed to grab frame.\n" +
             report("2895360", untouchedFields),
         3},
        {"fail=close:33",
         banner + defaultCamera + "QCam_Err: Unrecognized QCam_Err value - 33\ntavik_grab: Failed to close camera.\n" +
             report("2895360", defaultFields),
         3},
        {"imagesize=100",
         banner + defaultCamera + "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" +
             report("100", untouchedFields),
         3},
        // A frame past 2^64 bytes is too big for any buffer, not a small one after wrapping.
        {"width=2147483647;height=2147483647;bits=65535;imagesize=100",
         banner + defaultCamera + "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" +
             report("100", untouchedFields),
         3},
        // The record's own fields as the driver was told to fill them, a faulty geometry included.
        {"width=4;height=3;bits=8;format=-7;bayerpattern=2;errorcode=-2147483648;returnwidth=640;returnheight=-1",
         banner + defaultCamera +
             report("12", " origFrame.format: -7\n origFrame.width: 640 [pixels]\n origFrame.height: -1 [pixels]\n"
                          " origFrame.size: 12 [pixels]\n origFrame.bits: 8 [bits/pixel]\n"
                          " origFrame.frameNumber: 1\n origFrame.bayerPattern: 2\n"
                          " origFrame.errorCode: -2147483648\n origFrame.timeStamp: 50\n"),
         0},
        {"cameras=0", banner + "Found 0 cameras.\n", 2},
        {"inuse=0", banner + "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n"
                             " isOpen: 1\n\ntavikmex_grab: Camera seems to be in use.",
         2},
        {"cameras=2;inuse=1;width=4;height=3;bits=8",
         banner + "Found 2 cameras.\n"
                  "Found camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n"
                  "Found camera (1)\n cameraId: 2\n cameraType: 12\n uniqueId: 170001\n isOpen: 1\n\n" +
             report("12", " origFrame.format: 2\n origFrame.width: 4 [pixels]\n origFrame.height: 3 [pixels]\n"
                          " origFrame.size: 12 [pixels]\n origFrame.bits: 8 [bits/pixel]\n"
                          " origFrame.frameNumber: 1\n origFrame.bayerPattern: 0\n origFrame.errorCode: 0\n"
                          " origFrame.timeStamp: 50\n"),
         0},
    };
    for (const ConsoleCase &c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no settings)");
        ProcessResult result = runConsole(c.settings);
        EXPECT_EQ(withPointerMasked(result.standardOutput), c.output);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitStatus, c.exitStatus);
    }
}

TEST(ConsoleProcess, ArgumentsAreIgnored) {
    ProcessResult plain = runConsole("width=8;height=2");
    ProcessResult withArguments = runConsole("width=8;height=2", {"--help", "-v", "camera=2"});
    EXPECT_EQ(withPointerMasked(withArguments.standardOutput), withPointerMasked(plain.standardOutput));
    EXPECT_EQ(withArguments.exitStatus, 0);
    EXPECT_EQ(withArguments.standardError, "");
}

TEST(ConsoleProcess, MoreCamerasThanTheListHoldsListsTheFirstTen) {
    ProcessResult result = runConsole("cameras=12;width=2;height=2");
    EXPECT_NE(result.standardOutput.find("Found 12 cameras.\n"), std::string::npos);
    EXPECT_NE(result.standardOutput.find("Found camera (9)\n cameraId: 10\n"), std::string::npos);
    EXPECT_EQ(result.standardOutput.find("Found camera (10)"), std::string::npos);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(ConsoleProcess, MalformedSettingIsRefusedOnOneLineAndTheLoadFails) {
    ProcessResult result = runConsole("width=wide");
    EXPECT_EQ(result.standardOutput,
              banner + "QCam_Err: qerrBadSettings\ntavik_grab: Failed to load camera driver.\n");
    EXPECT_EQ(result.standardError,
              "QCamDriver (simulated): QCAM_SIM: setting 'width=wide': expected a whole number from -2147483648 to "
              "2147483647\n");
    EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace
