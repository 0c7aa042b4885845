// The grab sequence against a scripted driver: every step, message, order and ownership rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "capture_sink.h"
#include "ending_failures.h"
#include "grab_sequence.h"
#include "scripted_driver.h"

namespace {

std::vector<uint32_t> allocationRequests;
bool allocatorGivesNothing = false;
std::vector<std::string> failMessages;
std::vector<GrabStep> stepsAtFail;
const GrabOutcome *outcomeOfTheRun = nullptr;  // what fail reads the step from, as the plug-in does

void *recordingAlloc(uint32_t byteCount) {
    allocationRequests.push_back(byteCount);
    if (allocatorGivesNothing) {
        return nullptr;
    }
    // Zeroed as the front ends' allocators are: the driver must then get it untouched.
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failPrinting(const char *message) {
    failMessages.push_back(message);
    stepsAtFail.push_back(outcomeOfTheRun->failedStep);
    captureSink("%s", message);
}

// The plug-in's host error call does not return; a test exception stands in for it.
struct HostError {
    std::string message;
};
void failNotReturning(const char *message) {
    failMessages.push_back(message);
    stepsAtFail.push_back(outcomeOfTheRun->failedStep);
    throw HostError{message};
}

const char *banner = "tavik_grab\n";
const char *oneFreeCamera = "Found 1 cameras.\nFound camera (0)\n cameraId: 5\n cameraType: 6\n uniqueId: 7\n isOpen: 0\n\n";

class GrabSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        capturedText.clear();
        allocationRequests.clear();
        failMessages.clear();
        stepsAtFail.clear();
        outcomeOfTheRun = &outcome;
        allocatorGivesNothing = false;
        driverScript.entries = {camera(5, 6, 7, 0)};
        frontEnd.sink = captureSink;
        frontEnd.allocZeroed = recordingAlloc;
        frontEnd.fail = failPrinting;
        frontEnd.acceptLoadedDriver = false;
    }
    void TearDown() override { free(frame.pBuffer); }

    static CameraListEntry camera(int32_t id, int32_t type, int32_t unique, int32_t isOpen) {
        CameraListEntry entry{};
        entry.cameraId = id;
        entry.cameraType = type;
        entry.uniqueId = unique;
        entry.isOpen = isOpen;
        return entry;
    }

    bool run() { return runGrabSequence(&frontEnd, &frame, &outcome); }

    GrabFrontEnd frontEnd{};
    CameraFrame frame{};
    GrabOutcome outcome{};
};

using Calls = std::vector<std::string>;

TEST_F(GrabSequenceTest, GoodGrabRunsEveryStepOnceInOrder) {
    driverScript.imageSize = 24;
    driverScript.onGrab = [](CameraFrame *f) {
        f->width = 4;
        f->height = 3;
        f->bits = 12;
        static_cast<unsigned char *>(f->pBuffer)[0] = 0xAB;
    };
    ASSERT_TRUE(run());
    EXPECT_EQ(capturedText, std::string(banner) + oneFreeCamera);
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "close"}));
    EXPECT_EQ(driverRecord.listCapacityPassed, 10u);
    EXPECT_EQ(driverRecord.openedCameraId, 5);
    EXPECT_EQ(driverRecord.handlesPassed, (std::vector<QCam_Handle>{77, 77, 77}));
    EXPECT_EQ(driverRecord.infoKey, 10u);
    // The image size reaches the allocator and bufferSize unchanged, and the driver gets zeroes.
    EXPECT_EQ(allocationRequests, (std::vector<uint32_t>{24}));
    EXPECT_EQ(driverRecord.bufferSizeAtGrab, 24u);
    EXPECT_TRUE(driverRecord.bufferZeroAtGrab);
    EXPECT_EQ(frame.bufferSize, 24u);
    EXPECT_EQ(frame.width, 4);
    EXPECT_EQ(static_cast<unsigned char *>(frame.pBuffer)[0], 0xAB);
    EXPECT_EQ(outcome.end, grabFrameHandedBack);
    EXPECT_EQ(outcome.allocatedSize, 24u);
    EXPECT_TRUE(failMessages.empty());
}

// Each step that ends the sequence, with a fail that returns (the console) and one that does not
// (the plug-in): the driver's message, then the step's own, nothing after, and the step in the
// outcome by the time fail runs.
class EndingFailureTest : public GrabSequenceTest,
                          public ::testing::WithParamInterface<std::tuple<EndingFailure, bool>> {};

TEST_P(EndingFailureTest, EndsWithTheStepsMessage) {
    const EndingFailure &failure = std::get<0>(GetParam());
    bool hostStyle = std::get<1>(GetParam());
    frontEnd.fail = hostStyle ? failNotReturning : failPrinting;
    if (failure.status != nullptr) {
        driverScript.*failure.status = 13;
    } else {
        allocatorGivesNothing = true;
    }
    bool threw = false;
    bool result = true;
    try {
        result = run();
    } catch (const HostError &) {
        threw = true;
    }
    EXPECT_EQ(threw, hostStyle);
    if (!hostStyle) {
        EXPECT_FALSE(result);
    }
    EXPECT_EQ(driverRecord.calls, failure.calls);
    EXPECT_EQ(failMessages, (std::vector<std::string>{failure.message}));
    EXPECT_EQ(stepsAtFail, (std::vector<GrabStep>{failure.step}));
    EXPECT_EQ(outcome.end, grabEndedByFailure);
    // The driver is never handed a buffer that does not exist.
    EXPECT_EQ(frame.pBuffer, nullptr);
    EXPECT_EQ(allocationRequests.size(), failure.status != nullptr ? 0u : 1u);
    bool listed = failure.step != grabStepLoad && failure.step != grabStepList;
    std::string expected = std::string(banner) + (listed ? oneFreeCamera : "");
    if (failure.status != nullptr) {
        expected += "QCam_Err: qerrHardwareFault\n";
    }
    if (!hostStyle) {
        expected += failure.message;
    }
    EXPECT_EQ(capturedText, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, EndingFailureTest,
                         ::testing::Combine(::testing::ValuesIn(endingFailures), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EndingFailure, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_FailDoesNotReturn" : "_FailReturns");
                         });

// A failed information query must not leave the camera locked; the close is reported too.
TEST_F(GrabSequenceTest, FailedInfoQueryClosesTheCameraBeforeFailing) {
    driverScript.infoStatus = 2;
    driverScript.closeStatus = 16;
    EXPECT_FALSE(run());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "close"}));
    EXPECT_EQ(capturedText, std::string(banner) + oneFreeCamera +
                                "QCam_Err: qerrInvalidValue\n"
                                "QCam_Err: qerrDriverFault\ntavik_grab: Failed to close camera.\n"
                                "tavik_grab: Failed to get camera info.\n");
}

// The core's one text per step is the one the sequence hands to fail; no other step has one.
TEST(GrabFailureMessage, OneTextPerEndingStep) {
    for (const EndingFailure &failure : endingFailures) {
        EXPECT_STREQ(grabFailureMessage(failure.step), failure.message) << failure.name;
    }
    EXPECT_EQ(grabFailureMessage(grabStepNone), nullptr);
    EXPECT_EQ(grabFailureMessage(grabStepCount), nullptr);
    EXPECT_EQ(endingFailures.size(), static_cast<size_t>(grabStepCount - 1));
}

struct GrabOrCloseFailure {
    const char *name;
    QCam_Err grab, close;
    const char *tail;
};

void PrintTo(const GrabOrCloseFailure &c, std::ostream *out) {
    *out << c.name;
}

class GrabOrCloseFailureTest : public GrabSequenceTest, public ::testing::WithParamInterface<GrabOrCloseFailure> {};

TEST_P(GrabOrCloseFailureTest, IsPrintedAndTheFrameStillComesBack) {
    const GrabOrCloseFailure &c = GetParam();
    driverScript.grabStatus = c.grab;
    driverScript.closeStatus = c.close;
    EXPECT_TRUE(run());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "close"}));
    EXPECT_EQ(capturedText, std::string(banner) + oneFreeCamera + c.tail);
    EXPECT_NE(frame.pBuffer, nullptr);
    EXPECT_EQ(outcome.grabStatus, c.grab);
    EXPECT_EQ(outcome.closeStatus, c.close);
    EXPECT_EQ(outcome.failedStep, grabStepNone);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrabOrCloseFailureTest,
    ::testing::Values(
        GrabOrCloseFailure{"Grab", 18, 0, "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n"},
        GrabOrCloseFailure{"Close", 0, 28, "QCam_Err: qerrUnplugged\ntavik_grab: Failed to close camera.\n"},
        GrabOrCloseFailure{"BothUnrecognized", -1, 9,
                           "QCam_Err: Unrecognized QCam_Err value - -1\ntavik_grab: Failed to grab frame.\n"
                           "QCam_Err: Unrecognized QCam_Err value - 9\ntavik_grab: Failed to close camera.\n"}),
    [](const ::testing::TestParamInfo<GrabOrCloseFailure> &info) { return std::string(info.param.name); });

TEST_F(GrabSequenceTest, AlreadyLoadedDriverAcceptedByAFrontEndThatSaysSo) {
    driverScript.loadStatus = 7;
    frontEnd.acceptLoadedDriver = true;
    EXPECT_TRUE(run());
    EXPECT_EQ(capturedText, std::string(banner) + "QCamDriver already loaded...\n" + oneFreeCamera);
}

TEST_F(GrabSequenceTest, AlreadyLoadedDriverIsALoadFailureOtherwise) {
    driverScript.loadStatus = 7;
    frontEnd.acceptLoadedDriver = false;
    EXPECT_FALSE(run());
    EXPECT_EQ(capturedText, std::string(banner) +
                                "QCam_Err: qerrDriverAlreadyLoaded\ntavik_grab: Failed to load camera driver.\n");
    EXPECT_EQ(driverRecord.calls, (Calls{"load"}));
}

TEST_F(GrabSequenceTest, NoCameraEndsAfterTheCount) {
    driverScript.cameraCount = 0;
    driverScript.entries.clear();
    EXPECT_FALSE(run());
    EXPECT_EQ(capturedText, std::string(banner) + "Found 0 cameras.\n");
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list"}));
    EXPECT_EQ(outcome.end, grabNoCamera);
    EXPECT_TRUE(failMessages.empty());
}

TEST_F(GrabSequenceTest, TwoCamerasAreListedAndEntryZeroInUseEnds) {
    driverScript.cameraCount = 2;
    driverScript.entries = {camera(5, 6, 7, 1), camera(8, 9, 10, 0)};
    EXPECT_FALSE(run());
    EXPECT_EQ(capturedText, std::string(banner) +
                                "Found 2 cameras.\n"
                                "Found camera (0)\n cameraId: 5\n cameraType: 6\n uniqueId: 7\n isOpen: 1\n\n"
                                "Found camera (1)\n cameraId: 8\n cameraType: 9\n uniqueId: 10\n isOpen: 0\n\n"
                                "tavikmex_grab: Camera seems to be in use.");
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list"}));
    EXPECT_EQ(outcome.end, grabCameraInUse);
}

TEST_F(GrabSequenceTest, TwoCamerasAreListedAndEntryZeroFreeIsOpened) {
    driverScript.cameraCount = 2;
    driverScript.entries = {camera(5, 6, 7, 0), camera(8, 9, 10, 1)};
    EXPECT_TRUE(run());
    EXPECT_EQ(driverRecord.openedCameraId, 5);
    // The entry opened is handed back for the front end to report.
    EXPECT_EQ(outcome.openedCamera.cameraId, 5);
    EXPECT_EQ(outcome.openedCamera.uniqueId, 7);
    EXPECT_NE(capturedText.find("Found camera (1)\n cameraId: 8\n cameraType: 9\n uniqueId: 10\n isOpen: 1\n\n"),
              std::string::npos);
}

// A driver that claims more cameras than the list holds: the count as it said, the ten entries, no more.
class CountAboveCapacityTest : public GrabSequenceTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CountAboveCapacityTest, ReadsOnlyTheList) {
    uint32_t count = GetParam();
    driverScript.cameraCount = count;
    driverScript.entries.assign(10, camera(1, 2, 3, 0));
    EXPECT_TRUE(run());
    EXPECT_EQ(capturedText.find("Found " + std::to_string(static_cast<int>(count)) + " cameras.\n"),
              std::strlen(banner));
    EXPECT_NE(capturedText.find("Found camera (9)\n"), std::string::npos);
    EXPECT_EQ(capturedText.find("Found camera (10)\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountAboveCapacityTest, ::testing::Values(11u, 4294967295u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return "Count" + std::to_string(info.param);
                         });

TEST_F(GrabSequenceTest, DriverMovingThePointerCannotRedirectTheRelease) {
    static unsigned char elsewhere[4];
    driverScript.onGrab = [](CameraFrame *f) { f->pBuffer = elsewhere; };
    EXPECT_TRUE(run());
    EXPECT_NE(frame.pBuffer, static_cast<void *>(elsewhere));
    EXPECT_NE(frame.pBuffer, nullptr);
    EXPECT_NE(capturedText.find("The driver changed the frame buffer address"), std::string::npos);
}

}  // namespace
