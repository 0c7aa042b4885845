// tavik_grab as a user runs it, against the simulated camera: whole output, error output, exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "console_report.h"
#include "run_process.h"
#include "tavik_version.h"

#ifndef TAVIK_GRAB_PATH
#error "TAVIK_GRAB_PATH names the console program under test"
#endif

namespace {

// The same cases serve another build of the program (the 32-bit Windows one, under wine):
// TAVIK_GRAB_PROGRAM names it, TAVIK_TARGET_POINTER_BYTES gives its pointer size, and
// TAVIK_TEST_CRLF=1 accepts the line ends of a Windows console's text mode.
std::string programUnderTest() {
    // The variable wins over the path compiled in, so one test binary can serve both builds.
    const char *program = getenv("TAVIK_GRAB_PROGRAM");
    return program ? program : TAVIK_GRAB_PATH;
}

// Without the variable the program is taken to have the pointer size of this test.
// withPointerMasked derives the expected number of address digits from it.
int targetPointerBytes() {
    const char *bytes = getenv("TAVIK_TARGET_POINTER_BYTES");
    return bytes ? atoi(bytes) : static_cast<int>(sizeof(void *));
}

// Converts only when the variable is exactly "1". Otherwise a stray carriage return stays in the
// text and makes the comparison fail.
std::string withUnixLineEnds(const std::string &text) {
    const char *crlf = getenv("TAVIK_TEST_CRLF");
    if (crlf == nullptr || std::string(crlf) != "1") {
        return text;
    }
    return std::regex_replace(text, std::regex("\r\n"), "\n");
}

// Every whole-output expectation without --quiet, --help or --version starts with this line.
const std::string banner = "tavik_grab\n";
// The listing of the camera that parseSimConfig sets up when QCAM_SIM says nothing: cameraId 1 and
// uniqueId 170000 are its values for list position 0.
const std::string defaultCamera =
    "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n";

// The default camera's first frame.
const std::string defaultReport = expectedConsoleReport({2895360, 3, 1392, 1040, 1447680, 12, 1, 0, 0, 50});

// What --version and --list say of the driver: the tests run on the simulated one, from a folder that
// depends on the build (and on Windows is a Windows path), so the folder is masked. A build linking a
// vendor's library of a versioned soname (libQCamDriver.so.1) finds the simulator under that name.
const std::string driverLines =
    "driver: <folder>QCamDriver\n" "driver name: tavik_grab simulated camera driver " TAVIK_VERSION_TEXT "\n";
// The pattern starts at the line end before "driver: ", so it matches a whole line only, and the
// replacement puts both line ends back. The file name stays outside the mask: a driver loaded
// under another name is left as it is and fails the comparison.
std::string withDriverFolderMasked(const std::string &text) {
    static const std::regex path("\ndriver: [^\n]*[/\\\\](lib)?QCamDriver\\.(so(\\.[0-9]+)*|dll)\n");
    return std::regex_replace(text, path, "\ndriver: <folder>QCamDriver\n");
}

// The buffer's address differs from run to run; its form does not. Nor does a streamed frame's time
// stamp, in nanoseconds of the driver's clock: any but 0 reads as 1.
std::string withPointerMasked(const std::string &text) {
    static const std::regex pointer("@0x[0-9a-f]{" + std::to_string(2 * targetPointerBytes()) + "}\n");
    static const std::regex timeStamp(" stream\\.timeStampNs: [1-9][0-9]* \\[ns\\]\n");
    return std::regex_replace(std::regex_replace(text, pointer, "@<pointer>\n"), timeStamp,
                              " stream.timeStampNs: 1 [ns]\n");
}

// Runs the program once with QCAM_SIM set from settings, extra arguments after the program's name,
// and the given standard streams. Both outputs come back with their line ends already converted,
// so callers compare against "\n" alone.
ProcessResult runConsole(const char *settings, std::vector<std::string> extraArguments = {},
                         ChildStreams streams = {}, const char *libraryPath = nullptr) {
    std::vector<std::string> arguments{programUnderTest()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<std::pair<std::string, const char *>> environment{{"QCAM_SIM", settings}};
    // The loader's path is passed on only when a test names one; the other runs find their driver
    // the usual way.
    if (libraryPath != nullptr) {
        environment.push_back({"LD_LIBRARY_PATH", libraryPath});
    }
    ProcessResult result = runProcess(arguments, environment, streams);
    result.standardOutput = withUnixLineEnds(result.standardOutput);
    result.standardError = withUnixLineEnds(result.standardError);
    return result;
}

// One run without arguments, so that only the simulator's settings vary. The output is the text
// after the address has been masked.
struct ConsoleCase {
    const char *settings;
    std::string output;
    int exitStatus;
};

// The cases fix the exit statuses: 1 when load, list, open or info fails, 2 when there is no free
// camera, 3 when the grab or the close fails but a report is still printed. With info and close
// both failing the camera is still closed, the close's message comes first, and the status stays
// 1.
TEST(ConsoleProcess, EveryPathPrintsExactlyItsText) {
    const std::string loadFailed = "tavik_grab: Failed to load camera driver.\n";
    // A refused grab still reports the record as it was before the grab, with the buffer size the
    // driver had answered. With imagesize=100 that is 100 bytes, too few for the default frame of
    // 2895360, which is 1392 x 1040 pixels of 2 bytes. With the second of two cameras in use, the
    // first is opened and the run succeeds.
    const ConsoleCase cases[] = {
        {nullptr, banner + defaultCamera + defaultReport, 0},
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
             expectedConsoleReport(untouchedFrame(2895360)),
         3},
        {"fail=close:33",
         banner + defaultCamera + "QCam_Err: Unrecognized QCam_Err value - 33\ntavik_grab: Failed to close camera.\n" +
             defaultReport,
         3},
        {"imagesize=100",
         banner + defaultCamera + "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" +
             expectedConsoleReport(untouchedFrame(100)),
         3},
        // A frame past 2^64 bytes is too big for any buffer, not a small one after wrapping.
        {"width=2147483647;height=2147483647;bits=65535;imagesize=100",
         banner + defaultCamera + "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" +
             expectedConsoleReport(untouchedFrame(100)),
         3},
        // The record's own fields as the driver was told to fill them, a faulty geometry included.
        {"width=4;height=3;bits=8;format=-7;bayerpattern=2;errorcode=-2147483648;returnwidth=640;returnheight=-1",
         banner + defaultCamera +
             expectedConsoleReport({12, -7, 640, -1, 12, 8, 1, 2, -2147483648LL, 50}),
         0},
        {"cameras=0", banner + "Found 0 cameras.\n", 2},
        {"inuse=0", banner + "Found 1 cameras.\nFound camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n"
                             " isOpen: 1\n\ntavikmex_grab: Camera seems to be in use.",
         2},
        {"cameras=2;inuse=1;width=4;height=3;bits=8",
         banner + "Found 2 cameras.\n"
                  "Found camera (0)\n cameraId: 1\n cameraType: 12\n uniqueId: 170000\n isOpen: 0\n\n"
                  "Found camera (1)\n cameraId: 2\n cameraType: 12\n uniqueId: 170001\n isOpen: 1\n\n" +
             expectedConsoleReport({12, 2, 4, 3, 12, 8, 1, 0, 0, 50}),
         0},
    };
    for (const ConsoleCase &c : cases) {
        // Names the settings in a failure message, since the cases share one test.
        SCOPED_TRACE(c.settings ? c.settings : "(no settings)");
        ProcessResult result = runConsole(c.settings);
        EXPECT_EQ(withPointerMasked(result.standardOutput), c.output);
        // Failures of the driver's operations are reported on standard output, so standard error
        // has to stay empty in the failing cases too.
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitStatus, c.exitStatus);
    }
}

// Three cameras; which one a run opens shows by the ones in use that it passes over or stops at.
const std::string threeCameras = "cameras=3;width=4;height=3;bits=8;";
std::string listed(int position, int isOpen) {
    return "Found camera (" + std::to_string(position) + ")\n cameraId: " + std::to_string(position + 1) +
           "\n cameraType: 12\n uniqueId: " + std::to_string(170000 + position) +
           "\n isOpen: " + std::to_string(isOpen) + "\n\n";
}
std::string smallFrame(int frameNumber) {
    return expectedConsoleReport({12, 2, 4, 3, 12, 8, frameNumber, 0, 0, 50 * frameNumber});
}
// A frame of a series on the simulated camera's stream: its report with the stream's id (the frame's
// number) and a time stamp.
std::string streamedFrame(int frameNumber) {
    const FrameStamp stamp{static_cast<uint64_t>(frameNumber), 1, 0};
    return expectedConsoleReport({12, 2, 4, 3, 12, 8, frameNumber, 0, 0, 50 * frameNumber}, "<pointer>", &stamp);
}
const FrameStamp secondStreamedAndUntouched{2, 1, 0};
const FrameStamp thirdAfterOneLost{3, 1, 1};
const std::string firstTwoInUse = banner + "Found 3 cameras.\n" + listed(0, 1) + listed(1, 1) + listed(2, 0);

struct OptionCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters and digits.
    const char *name;
    std::string settings;
    std::vector<std::string> arguments;
    std::string output;
    int exitStatus;
};

// Carries no state: each case starts a process of its own, so the cases do not depend on their
// order.
class ConsoleOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ConsoleOptionsTest, PrintsExactlyItsText) {
    const OptionCase &c = GetParam();
    ProcessResult result = runConsole(c.settings.c_str(), c.arguments);
    // Both masks are applied to every case; a text without an address or a driver line passes
    // through unchanged.
    EXPECT_EQ(withDriverFolderMasked(withPointerMasked(result.standardOutput)), c.output);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleOptionsTest,
    ::testing::Values(
        OptionCase{"CameraPastTwoInUse", threeCameras + "inuse=0,1", {"--camera", "3"}, firstTwoInUse + smallFrame(1), 0},
        OptionCase{"CameraInUse", threeCameras + "inuse=0,1", {"--camera=2"},
                   firstTwoInUse + "tavikmex_grab: Camera seems to be in use.", 2},
        OptionCase{"CameraNotInTheList", threeCameras, {"--camera", "4"},
                   banner + "Found 3 cameras.\n" + listed(0, 0) + listed(1, 0) + listed(2, 0) +
                       "tavik_grab: No camera 4 in the list.\n",
                   2},
        OptionCase{"UniqueIdPastTwoInUse", threeCameras + "inuse=0,1", {"--unique-id", "170002"},
                   firstTwoInUse + smallFrame(1), 0},
        OptionCase{"UniqueIdNotInTheList", threeCameras, {"--quiet", "--unique-id", "-9223372036854775808"},
                   "tavik_grab: No camera with uniqueId -9223372036854775808.\n", 2},
        // One open and one close around three grabs, the middle one failing: its report is of the
        // record it left, and the frame numbers count every grab.
        // On the simulated camera's stream, each report with the stream's fields.
        OptionCase{"SeriesWithAFailedGrab", threeCameras + "fail=grab:18:1:1", {"--frames", "3", "--quiet"},
                   "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" + streamedFrame(1) +
                       expectedConsoleReport(untouchedFrame(12), "<pointer>", &secondStreamedAndUntouched) +
                       streamedFrame(3),
                   3},
        OptionCase{"SeriesWhoseCloseFails", threeCameras + "fail=close:13", {"--frames=2", "--camera", "2", "--quiet"},
                   "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to close camera.\n" + streamedFrame(1) +
                       streamedFrame(2),
                   3},
        OptionCase{"SeriesOpensOnce", threeCameras + "fail=open:29:1:1", {"--frames", "2", "--quiet"},
                   streamedFrame(1) + streamedFrame(2), 0},
        // One acquisition per frame: the reports of the record alone, as ever.
        OptionCase{"SeriesWithAFailedGrabNoStream", threeCameras + "fail=grab:18:1:1",
                   {"--frames", "3", "--quiet", "--no-stream"},
                   "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n" + smallFrame(1) +
                       expectedConsoleReport(untouchedFrame(12)) + smallFrame(3),
                   3},
        // The frames the camera sent at its rate that no buffer held: counted in each frame's report
        // and said once (a frame dropped on the way: drop=, the simulated camera's).
        OptionCase{"SeriesThatLostFrames", threeCameras + "drop=2", {"--frames", "2", "--quiet"},
                   "tavik_grab: 1 frame was lost during the series.\n" + streamedFrame(1) +
                       expectedConsoleReport({12, 2, 4, 3, 12, 8, 3, 0, 0, 150}, "<pointer>", &thirdAfterOneLost),
                   0},
        OptionCase{"ListOnly", threeCameras + "inuse=1;fail=open:29", {"--list"},
                   banner + "Found 3 cameras.\n" + listed(0, 0) + listed(1, 1) + listed(2, 0) + driverLines, 0},
        OptionCase{"ListOfNoCamera", "cameras=0", {"--list"}, banner + "Found 0 cameras.\n" + driverLines, 0},
        OptionCase{"QuietList", threeCameras, {"--list", "--quiet"}, "", 0},
        // The version first, then the driver loaded to say which it is; the options after it are not read.
        OptionCase{"Version", "cameras=0", {"--version", "--camera", "x"},
                   "tavik_grab " TAVIK_VERSION_TEXT "\n" + driverLines, 0},
        OptionCase{"VersionWhoseLoadFails", "fail=load:4", {"--version"},
                   "tavik_grab " TAVIK_VERSION_TEXT "\nQCam_Err: qerrNoUserDriver\ntavik_grab: Failed to load camera driver.\n",
                   1},
        OptionCase{"ListFails", "fail=list:6", {"--list", "--quiet"},
                   "QCam_Err: qerrDriverConnection\ntavik_grab: Failed to list available cameras.\n", 1},
        OptionCase{"QuietGrab", threeCameras, {"--quiet"}, smallFrame(1), 0},
        OptionCase{"QuietOpenFails", "fail=open:29", {"--quiet"},
                   "QCam_Err: qerrAccessDenied\ntavik_grab: Failed to open camera.\n", 1},
        OptionCase{"QuietInUse", "inuse=0", {"--quiet"}, "tavikmex_grab: Camera seems to be in use.", 2},
        OptionCase{"QuietNoCamera", "cameras=0", {"--quiet"}, "", 2},
        // The settings: applied in their order, once for a series; the first refused one named.
        OptionCase{"SettingsForASeries", threeCameras, {"--set", "Gain=2", "--set=ExposureTime=5000.5", "--frames", "2",
                                                        "--quiet"},
                   streamedFrame(1) + streamedFrame(2), 0},
        OptionCase{"SettingRefused", threeCameras, {"--quiet", "--set", "Gain=2", "--set", "GainRaw=1"},
                   "QCam_Err: qerrNotSupported\ntavik_grab: Failed to apply camera settings: GainRaw: no such feature; "
                   "nearest: Gain.\n",
                   1},
        OptionCase{"SettingValueRefused", threeCameras, {"--set", "Gain=-1"},
                   banner + "Found 3 cameras.\n" + listed(0, 0) + listed(1, 0) + listed(2, 0) +
                       "QCam_Err: qerrInvalidValue\ntavik_grab: Failed to apply camera settings: Gain=-1: expected a "
                       "number from 0 to 100.\n",
                   1}),
    [](const ::testing::TestParamInfo<OptionCase> &info) { return std::string(info.param.name); });

// A refused command line: one line and the usage on standard error, exit status 2, and no driver
// load, which the malformed setting would otherwise report on both outputs.
struct BadArgumentCase {
    const char *name;
    std::vector<std::string> arguments;
    // The message without the leading "tavik_grab: " and without the usage, both of which the test
    // adds.
    std::string firstLine;
};

class ConsoleBadArgumentTest : public ::testing::TestWithParam<BadArgumentCase> {};

// Takes the usage from the program's own --help, so a reworded usage does not break every case
// here. What the usage has to contain is checked by HelpPrintsTheUsageAndLoadsNothing.
std::string usageText() {
    ProcessResult help = runConsole("width=wide", {"--help"});
    return help.standardOutput;
}

TEST_P(ConsoleBadArgumentTest, RefusedBeforeTheLoad) {
    const BadArgumentCase &c = GetParam();
    ProcessResult result = runConsole("width=wide", c.arguments);
    EXPECT_EQ(result.standardOutput, "");
    // Compares all of standard error, so a second complaint or a usage cut short would fail as
    // well.
    EXPECT_EQ(result.standardError, "tavik_grab: " + c.firstLine + "\n" + usageText());
    EXPECT_EQ(result.exitStatus, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleBadArgumentTest,
    ::testing::Values(
        BadArgumentCase{"Unknown", {"-v"}, "unknown argument '-v'"},
        BadArgumentCase{"Setting", {"camera=2"}, "unknown argument 'camera=2'"},
        BadArgumentCase{"LongerName", {"--cameras", "1"}, "unknown argument '--cameras'"},
        BadArgumentCase{"MissingValue", {"--frames", "2", "--camera"}, "--camera needs a value"},
        BadArgumentCase{"CameraZero", {"--camera", "0"}, "--camera takes a whole number from 1 to 2147483647, not '0'"},
        BadArgumentCase{"CameraNegative", {"--camera=-1"},
                        "--camera takes a whole number from 1 to 2147483647, not '-1'"},
        BadArgumentCase{"CameraTooLarge", {"--camera", "2147483648"},
                        "--camera takes a whole number from 1 to 2147483647, not '2147483648'"},
        BadArgumentCase{"CameraEmpty", {"--camera="}, "--camera takes a whole number from 1 to 2147483647, not ''"},
        BadArgumentCase{"FramesZero", {"--frames", "0"}, "--frames takes a whole number from 1 to 2147483647, not '0'"},
        BadArgumentCase{"FramesTooMany", {"--frames", "2147483648"},
                        "--frames takes a whole number from 1 to 2147483647, not '2147483648'"},
        BadArgumentCase{"FramesFraction", {"--frames=1.5"}, "--frames takes a whole number from 1 to 2147483647, not '1.5'"},
        BadArgumentCase{"UniqueIdNotWhole", {"--unique-id", "1e3"}, "--unique-id takes a whole number, not '1e3'"},
        BadArgumentCase{"UniqueIdPast64Bits", {"--unique-id", "9223372036854775808"},
                        "--unique-id takes a whole number, not '9223372036854775808'"},
        BadArgumentCase{"CameraTwice", {"--camera", "1", "--camera", "2"}, "--camera is given twice"},
        BadArgumentCase{"CameraAndUniqueId", {"--camera", "1", "--unique-id", "170000"},
                        "--camera and --unique-id each choose the camera: give one of them"},
        BadArgumentCase{"SetWithoutEquals", {"--set", "Gain"}, "--set takes NAME=VALUE, not 'Gain'"},
        BadArgumentCase{"SetMissingValue", {"--set"}, "--set needs a value"},
        BadArgumentCase{"SetEmptyName", {"--set", "=2"}, "--set: a setting has an empty name"},
        BadArgumentCase{"SetBadName", {"--set", "Gain.Raw=2"},
                        "--set: setting name 'Gain.Raw' has a character other than a letter, a digit or '_'"},
        BadArgumentCase{"SetEmptyValue", {"--set=Gain="}, "--set: setting 'Gain' has an empty value"},
        BadArgumentCase{"SetValueWithASpace", {"--set", "DeviceUserID=my camera"},
                        "--set: the value of setting 'DeviceUserID' has a space, '=' or a control character, which "
                        "the settings text cannot carry"},
        BadArgumentCase{"SetTooLong", {"--set", "A=" + std::string(4094, 'x')},
                        "--set: the settings are longer than 4095 characters"},
        BadArgumentCase{"SaveTwice", {"--save", "a.tif", "--save=b.tif"}, "--save is given twice"},
        BadArgumentCase{"SaveEmpty", {"--save="}, "--save needs a file name"},
        BadArgumentCase{"OverwriteAlone", {"--overwrite"}, "--overwrite goes with --save FILE"},
        BadArgumentCase{"SaveWithList", {"--list", "--save", "a.tif"},
                        "--list grabs nothing to save: give --save without --list"},
        BadArgumentCase{"SetWithList", {"--set", "Gain=2", "--list", "--quiet"},
                        "--list opens no camera: give --set without --list"},
        // Every grab option that a list would drop unsaid, and every option but --set given twice.
        BadArgumentCase{"FramesWithList", {"--list", "--frames", "2"},
                        "--list grabs no frame: give --frames without --list"},
        BadArgumentCase{"CameraWithList", {"--camera", "1", "--list"},
                        "--list opens no camera: give --camera without --list"},
        BadArgumentCase{"UniqueIdWithList", {"--list", "--unique-id=170000"},
                        "--list opens no camera: give --unique-id without --list"},
        BadArgumentCase{"OverwriteTwice", {"--save", "a.tif", "--overwrite", "--overwrite"}, "--overwrite is given twice"},
        BadArgumentCase{"QuietTwice", {"--quiet", "--quiet"}, "--quiet is given twice"},
        BadArgumentCase{"NoStreamWithList", {"--list", "--no-stream"},
                        "--list grabs no frame: give --no-stream without --list"},
        BadArgumentCase{"NoStreamTwice", {"--frames", "2", "--no-stream", "--no-stream"}, "--no-stream is given twice"},
        BadArgumentCase{"NoStreamWithAValue", {"--no-stream=1"}, "unknown argument '--no-stream=1'"},
        BadArgumentCase{"FlagWithAValue", {"--list=1"}, "unknown argument '--list=1'"},
        BadArgumentCase{"WatchWithSave", {"--watch", "--save", "a.tif"},
                        "--watch keeps no frame: give --save without --watch"},
        BadArgumentCase{"WatchWithList", {"--list", "--watch"}, "--list grabs no frame: give --watch without --list"},
        BadArgumentCase{"WatchTwice", {"--watch", "--watch"}, "--watch is given twice"},
        BadArgumentCase{"WatchWithAValue", {"--watch=1"}, "unknown argument '--watch=1'"},
        // python3 -m tavik_grab's live view, which needs a window.
        BadArgumentCase{"Live", {"--live"}, "unknown argument '--live'"},
        BadArgumentCase{"SetSeparatedBySemicolons", {"--set", "Gain=2;ExposureTime=5000"},
                        "--set: the value of setting 'Gain' goes on with ';ExposureTime=5000': settings are separated "
                        "by spaces, not ';'"}),
    [](const ::testing::TestParamInfo<BadArgumentCase> &info) { return std::string(info.param.name); });

// Every way a series' stream ends on the simulated camera, told to fail the stream's own calls: the end
// said once, the camera closed, a report for each of the series' frames (those never taken with the
// status that ended the stream), and exit 3.
struct StreamEndCase {
    const char *name;
    std::string settings;
    std::string said;       // once, on standard output
    int untaken;            // frames the stream never delivered, reported with the end's status
};
class ConsoleStreamEndTest : public ::testing::TestWithParam<StreamEndCase> {};

TEST_P(ConsoleStreamEndTest, SaysTheEndOnceAndReportsEveryFrame) {
    const StreamEndCase &c = GetParam();
    ProcessResult result = runConsole((threeCameras + c.settings).c_str(), {"--frames", "3", "--quiet"});
    const std::string &out = result.standardOutput;
    ASSERT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(out.find(c.said), out.rfind(c.said));
    size_t reports = 0;
    for (size_t at = out.find("tavikmex_grab -\n"); at != std::string::npos; at = out.find("tavikmex_grab -\n", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 3u);
    size_t unstamped = 0;
    for (size_t at = out.find(" stream.frameId: 0\n"); at != std::string::npos; at = out.find(" stream.frameId: 0\n", at + 1)) {
        ++unstamped;
    }
    EXPECT_EQ(unstamped, static_cast<size_t>(c.untaken));
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleStreamEndTest,
    ::testing::Values(
        StreamEndCase{"StartFails", "fail=start:15", "QCam_Err: qerrCameraFault\ntavik_grab: Failed to start the camera's stream.\n", 3},
        StreamEndCase{"CameraGone", "fail=take:28:1:1",
                      "QCam_Err: qerrUnplugged\ntavik_grab: Failed to take a frame from the stream: it ended after 1 of 3 "
                      "frames.\nQCam_Err: qerrUnplugged\ntavik_grab: Failed to stop the camera's stream.\n",
                      2},
        // Every take after the second finds no frame: the stream waits its 20 s out in all.
        StreamEndCase{"TakeTimesOut", "fail=take:25:4294967295:2",
                      "QCam_Err: qerrLostSync\ntavik_grab: No frame came from the stream within 20000 ms: it ended after 2 "
                      "of 3 frames.\n",
                      1},
        StreamEndCase{"StopFails", "fail=stop:13", "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to stop the camera's stream.\n", 0}),
    [](const ::testing::TestParamInfo<StreamEndCase> &info) { return std::string(info.param.name); });

TEST(ConsoleProcess, HelpPrintsTheUsageAndLoadsNothing) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--frames", "3", "--help", "-v"}}) {
        ProcessResult result = runConsole("width=wide", arguments);
        EXPECT_EQ(result.standardOutput.rfind(
                      "Usage: tavik_grab [--camera K | --unique-id U] [--frames N [--no-stream]] [--set NAME=VALUE]...\n"
                      "                  [--save FILE [--overwrite]] [--quiet]\n",
                      0),
                  0u);
        EXPECT_NE(result.standardOutput.find("The settings stay on the camera after the grab."), std::string::npos);
        for (const char *form : {"--camera K", "--unique-id U", "--frames N", "--set NAME=VALUE", "--save FILE",
                                 "--overwrite", "--list", "--quiet", "--no-stream", "--help", "-h", "--version"}) {
            EXPECT_NE(result.standardOutput.find(form), std::string::npos) << form;
        }
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(result.exitStatus, 0);
    }
}

// A driver with the six operations only (the simulated camera built without TavikDriver_ApplySettings,
// first on the loader's path): settings are refused after the load, before anything is listed or opened.
TEST(ConsoleProcess, SettingsOfADriverWithoutTheFunctionRefusedBeforeAnyOpen) {
    // The test relies on LD_LIBRARY_PATH to put the other driver first, so it cannot run for a
    // program that ignores that path.
    if (getenv("TAVIK_GRAB_PROGRAM") != nullptr) {
        GTEST_SKIP() << "a Windows program loads the driver beside it, whatever the loader's path says";
    }
    // Any open would fail with status 29 and print its own message, and a listing would follow the
    // banner. The expected text has neither, which shows that the refusal comes before both.
    ProcessResult refused = runConsole("fail=open:29", {"--set", "Gain=2"}, {}, TAVIK_SIX_OPERATIONS_DIR);
    EXPECT_EQ(refused.standardOutput,
              banner + "tavik_grab: The camera driver cannot apply settings: it has no TavikDriver_ApplySettings.\n");
    EXPECT_EQ(refused.standardError, "");
    EXPECT_EQ(refused.exitStatus, 1);
    // The same driver grabs as usual when no setting is asked for, so lacking the function matters
    // only together with --set.
    ProcessResult plain = runConsole("width=4;height=3;bits=8", {"--quiet"}, {}, TAVIK_SIX_OPERATIONS_DIR);
    EXPECT_EQ(withPointerMasked(plain.standardOutput), smallFrame(1));
    EXPECT_EQ(plain.exitStatus, 0);
}

// Standard descriptors closed or full from the start: a report that standard output did not take in
// full is said on standard error and ends with status 4, whatever the run's own status; a closed
// standard input or error changes nothing, and a run with nothing to print has nothing to lose.
TEST(ConsoleProcess, StandardDescriptorsClosedOrFull) {
    // Short names for the table below, where each ChildStreams lists standard input, output and
    // error in that order.
    const ChildStream usual = ChildStream::usual, closed = ChildStream::closed, full = ChildStream::full;
    const std::string notWritten = "tavik_grab: Could not write the report to standard output.\n";
    const std::string grabbed = banner + defaultCamera + defaultReport;
    // The streams are part of the case. For a closed or full standard output the expected output
    // is empty, because nothing written there can be read back.
    struct StreamCase {
        const char *what;
        const char *settings;
        std::vector<std::string> arguments;
        ChildStreams streams;
        std::string output;
        std::string error;
        int exitStatus;
    };
    // The forty reports are meant to fill the output's buffer before the run ends, so a write can
    // fail in mid-series and not only at the end. With standard error closed too, the loss cannot
    // be said anywhere and only status 4 tells of it. The last two cases keep status 2 although
    // standard output is closed, because nothing was to be printed there.
    const StreamCase cases[] = {
        {"output closed", nullptr, {}, {usual, closed, usual}, "", notWritten, 4},
        {"output full", nullptr, {}, {usual, full, usual}, "", notWritten, 4},
        {"list to a full output", "cameras=3", {"--list"}, {usual, full, usual}, "", notWritten, 4},
        {"help to a closed output", nullptr, {"--help"}, {usual, closed, usual}, "", notWritten, 4},
        {"a series past the output's buffer", "width=4;height=3;bits=8", {"--frames", "40", "--quiet"},
         {usual, full, usual}, "", notWritten, 4},
        {"4 over 3: a failed grab", "fail=grab:15", {}, {usual, full, usual}, "", notWritten, 4},
        {"4 over 1: a failed load", "fail=load:13", {}, {usual, closed, usual}, "", notWritten, 4},
        {"4 over 1: a refused setting", nullptr, {"--set", "Gain=101"}, {usual, full, usual}, "", notWritten, 4},
        {"output full, error closed", nullptr, {}, {usual, full, closed}, "", "", 4},
        {"input closed", nullptr, {}, {closed, usual, usual}, grabbed, "", 0},
        {"error closed", nullptr, {}, {usual, usual, closed}, grabbed, "", 0},
        {"input and error closed, a failed grab", "fail=grab:15", {}, {closed, usual, closed},
         banner + defaultCamera + "QCam_Err: qerrCameraFault\ntavik_grab: Failed to grab frame.\n" +
             expectedConsoleReport(untouchedFrame(2895360)),
         "", 3},
        {"nothing to print: quiet and no camera", "cameras=0", {"--quiet"}, {usual, closed, usual}, "", "", 2},
        {"nothing to print: a refused argument", nullptr, {"--frames", "0"}, {usual, closed, closed}, "", "", 2},
    };
    // valgrind will not start without its standard error.
    const bool wrapped = getenv("TAVIK_TEST_WRAPPER") != nullptr;
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the cases that close standard error are left out under the wrapper; the others
        // still run.
        if (wrapped && c.streams.error == closed) {
            continue;
        }
        ProcessResult result = runConsole(c.settings, c.arguments, c.streams);
        EXPECT_EQ(withPointerMasked(result.standardOutput), c.output);
        EXPECT_EQ(result.standardError, c.error);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
    }
}

// A failed save says why on standard error, as a refusal does, before the load or after the report,
// so that the reason is seen whatever standard output is; the report lost on a closed or full standard
// output still ends in 4 after it, and a save refused before anything was printed keeps its 5.
TEST(ConsoleProcess, AFailedSaveSaysWhyOnStandardError) {
    const std::string unwritable = "/no/such/folder/frame.tif";
    ProcessResult probe = runConsole(nullptr, {"--save", unwritable});
    if (probe.standardError.find("--save is not in this build") != std::string::npos) {
        GTEST_SKIP() << "this console is built without the frame-file library";
    }
    const std::string deep = testing::TempDir() + "console_save_32_bits.png";
    const ChildStream usual = ChildStream::usual, closed = ChildStream::closed, full = ChildStream::full;
    const std::string notWritten = "tavik_grab: Could not write the report to standard output.\n";
    const std::string beforeLoad = "tavik_grab: Cannot save to '" + unwritable + "': No such file or directory.\n";
    const std::string report = expectedConsoleReport({48, 3, 4, 3, 12, 32, 1, 0, 0, 50});
    const std::string afterGrab =
        "tavik_grab: Cannot save frame 1 to '" + deep + "': PNG holds 8 or 16 bits a sample, not 32 bits.\n";
    struct SaveCase {
        const char *what;
        const char *settings;
        std::string path;
        ChildStreams streams;
        std::string output;
        std::string error;
        int exitStatus;
    };
    const SaveCase cases[] = {
        {"before the load", nullptr, unwritable, {usual, usual, usual}, "", beforeLoad, 5},
        {"before the load, output closed", nullptr, unwritable, {usual, closed, usual}, "", beforeLoad, 5},
        {"before the load, output full", nullptr, unwritable, {usual, full, usual}, "", beforeLoad, 5},
        {"after the grab", "width=4;height=3;bits=32", deep, {usual, usual, usual}, report, afterGrab, 5},
        {"after the grab, output full", "width=4;height=3;bits=32", deep, {usual, full, usual}, "",
         afterGrab + notWritten, 4},
        {"after the grab, output closed", "width=4;height=3;bits=32", deep, {usual, closed, usual}, "",
         afterGrab + notWritten, 4},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult result = runConsole(c.settings, {"--quiet", "--save", c.path}, c.streams);
        EXPECT_EQ(result.standardError, c.error);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(withPointerMasked(result.standardOutput), c.output);
    }
}

// The simulator reports the count it was told, 12, while the list has room for positions 0 to 9.
// The program has to print the driver's count but read no entry past the last one written.
TEST(ConsoleProcess, MoreCamerasThanTheListHoldsListsTheFirstTen) {
    ProcessResult result = runConsole("cameras=12;width=2;height=2");
    EXPECT_NE(result.standardOutput.find("Found 12 cameras.\n"), std::string::npos);
    EXPECT_NE(result.standardOutput.find("Found camera (9)\n cameraId: 10\n"), std::string::npos);
    // Position 10 would be the first entry beyond the list.
    EXPECT_EQ(result.standardOutput.find("Found camera (10)"), std::string::npos);
    // The first camera is free, so the run opens it and grabs as usual despite the larger count.
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(ConsoleProcess, MalformedSettingIsRefusedOnOneLineAndTheLoadFails) {
    ProcessResult result = runConsole("width=wide");
    // The program knows only that the load failed, so standard output carries the status name and
    // its usual message without the reason.
    EXPECT_EQ(result.standardOutput,
              banner + "QCam_Err: qerrBadSettings\ntavik_grab: Failed to load camera driver.\n");
    // The reason comes from the driver itself, on standard error: the variable, the setting as it
    // was written, and the range that simKeys gives for width.
    EXPECT_EQ(result.standardError,
              "QCamDriver (simulated): QCAM_SIM: setting 'width=wide': expected a whole number from -2147483648 to "
              "2147483647\n");
    // The same status as for the other failed loads.
    EXPECT_EQ(result.exitStatus, 1);
}

}  // namespace
