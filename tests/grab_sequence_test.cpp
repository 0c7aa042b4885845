// The grab sequence against a scripted driver: every step, message, order and ownership rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "capture_sink.h"
#include "ending_failures.h"
#include "grab_sequence.h"
#include "grab_texts.h"
#include "scripted_driver.h"

namespace {

std::vector<size_t> allocationRequests;
// Read by both allocators, the front end's 32-bit one and the series one, so one switch makes
// either of them fail.
bool allocatorGivesNothing = false;
std::vector<std::string> failMessages;
std::vector<GrabStep> stepsAtFail;

void *recordingAlloc(void *, size_t byteCount) {
    allocationRequests.push_back(byteCount);
    if (allocatorGivesNothing) {
        return nullptr;
    }
    // Zeroed as the front ends' allocators are: the driver must then get it untouched.
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

// The front end's context is the run's outcome, where fail reads the step, as the plug-in does.
void failPrinting(void *context, const char *message) {
    failMessages.push_back(message);
    // The step is read at the moment fail runs, not after the run, so the sequence has to store
    // failedStep before it calls fail. The cast holds only because SetUp makes the outcome the
    // front end's context.
    stepsAtFail.push_back(static_cast<const GrabOutcome *>(context)->failedStep);
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    captureSink("%s", message);
}

// The plug-in's host error call does not return; a test exception stands in for it.
struct HostError {
    std::string message;
};
// Records like failPrinting but does not write to capturedText, so the expected text of such a run
// ends before fail's message. The throw leaves the sequence from inside fail: whatever the
// sequence must do for the camera has to be done before that call.
void failNotReturning(void *context, const char *message) {
    failMessages.push_back(message);
    stepsAtFail.push_back(static_cast<const GrabOutcome *>(context)->failedStep);
    throw HostError{message};
}

const char *banner = "tavik_grab\n";
// The exact listing of the camera(5, 6, 7, 0) that SetUp scripts. The two must change together,
// since many tests compare the whole output with this text.
const char *oneFreeCamera = "Found 1 cameras.\nFound camera (0)\n cameraId: 5\n cameraType: 6\n uniqueId: 7\n isOpen: 0\n\n";

class GrabSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        capturedText.clear();
        allocationRequests.clear();
        failMessages.clear();
        stepsAtFail.clear();
        allocatorGivesNothing = false;
        driverScript.entries = {camera(5, 6, 7, 0)};
        frontEnd.sink = captureSink;
        frontEnd.allocZeroed = recordingAlloc;
        frontEnd.fail = failPrinting;
        frontEnd.acceptLoadedDriver = false;
        // Both fail callbacks cast the context back to a GrabOutcome, so a test that replaces this
        // pointer must replace fail too.
        frontEnd.context = &outcome;
    }
    // The frame's buffer belongs to the caller once the run is over, so the fixture releases it.
    // After a run that ended before the allocation the pointer is null, which free accepts.
    void TearDown() override { free(frame.pBuffer); }

    static CameraListEntry camera(int32_t id, int32_t type, int32_t unique, int32_t isOpen) {
        // Value initialisation zeroes the fields that are not set below, so no entry carries stray
        // bytes.
        CameraListEntry entry{};
        entry.cameraId = id;
        entry.cameraType = type;
        entry.uniqueId = unique;
        entry.isOpen = isOpen;
        return entry;
    }

    bool run() { return runGrabSequence(&frontEnd, nullptr, &frame, &outcome); }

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
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{24}));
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

TEST_P(EndingFailureTest, EndsWithTheStepsText) {
    const EndingFailure &failure = std::get<0>(GetParam());
    bool hostStyle = std::get<1>(GetParam());
    frontEnd.fail = hostStyle ? failNotReturning : failPrinting;
    // status is a pointer to the script member that makes one driver step fail. The allocation row
    // has none, since no driver call fails there, and switches the allocator off instead.
    if (failure.status != nullptr) {
        driverScript.*failure.status = qerrHardwareFault;
    } else {
        allocatorGivesNothing = true;
    }
    bool threw = false;
    // Starts as true so that only a run that really returned false passes the check below. When
    // fail throws, run() never returns and the value says nothing, which is why it is then not
    // checked.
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
    // The table's call list also shows whether a close belongs to the ending: a step that fails
    // once the camera is open must release it before fail is called.
    EXPECT_EQ(driverRecord.calls, failure.calls);
    EXPECT_EQ(failMessages, (std::vector<std::string>{failure.message}));
    EXPECT_EQ(stepsAtFail, (std::vector<GrabStep>{failure.step}));
    EXPECT_EQ(outcome.end, grabEndedByFailure);
    // The status is compared as the number 13, the value qerrHardwareFault must have, so a
    // renumbered constant would show up here. An allocation failure has no driver status and
    // leaves qerrSuccess.
    EXPECT_EQ(outcome.failedStatus, failure.status != nullptr ? 13 : qerrSuccess);
    // The driver is never handed a buffer that does not exist.
    EXPECT_EQ(frame.pBuffer, nullptr);
    // The allocator is reached only in the allocation row. A failed driver step in the table ends
    // the run before any memory is asked for.
    EXPECT_EQ(allocationRequests.size(), failure.status != nullptr ? 0u : 1u);
    // The camera listing is printed once the list call has succeeded, so a failure at load or list
    // leaves just the banner ahead of the error text.
    bool listed = failure.step != grabStepLoad && failure.step != grabStepList;
    std::string expected = std::string(banner) + (listed ? oneFreeCamera : "");
    if (failure.status != nullptr) {
        expected += "QCam_Err: qerrHardwareFault\n";
    }
    // Only the returning fail copies its message to the captured text; the throwing one keeps it
    // in failMessages.
    if (!hostStyle) {
        expected += failure.message;
    }
    EXPECT_EQ(capturedText, expected);
}

// Combine pairs each table row with false and true, so a new row in endingFailures is tested with
// both kinds of fail without further code here. The suffix keeps the two test names of a row
// apart, as gtest needs unique names.
INSTANTIATE_TEST_SUITE_P(EveryStep, EndingFailureTest,
                         ::testing::Combine(::testing::ValuesIn(endingFailures), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EndingFailure, bool>> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_FailNoReturn" : "_FailReturns");
                         });

// A failed information query must not leave the camera locked; the close is reported too.
TEST_F(GrabSequenceTest, FailedInfoQueryClosesTheCameraBeforeFailing) {
    // Two different statuses are used so the output shows the order: the query's error first, then
    // the close and its error, and the text of the ending step last. The failed close does not
    // replace the query as the reason for the end.
    driverScript.infoStatus = qerrInvalidValue;
    driverScript.closeStatus = qerrDriverFault;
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
    // The settings step, which only a request with settings reaches, has its own cases below.
    EXPECT_STREQ(grabFailureMessage(grabStepSettings), "tavik_grab: Failed to apply camera settings.\n");
    // Ties the table to the enum: the count less two leaves out grabStepNone and grabStepSettings.
    // A step added to the enum fails here until it has a row in the table.
    EXPECT_EQ(endingFailures.size(), static_cast<size_t>(grabStepCount - 2));
}

// One run in which the grab, the close or both give an error. tail is the exact text expected
// after the camera listing, empty of anything else the run might print.
struct GrabOrCloseFailure {
    const char *name;
    QCam_Err grab, close;
    const char *tail;
};

// gtest finds this by argument lookup when it prints a parameter, so it has to stay in the
// namespace of the type. Without it gtest would dump the struct's raw bytes, pointer values
// included.
void PrintTo(const GrabOrCloseFailure &c, std::ostream *out) {
    *out << c.name;
}

class GrabOrCloseFailureTest : public GrabSequenceTest, public ::testing::WithParamInterface<GrabOrCloseFailure> {};

TEST_P(GrabOrCloseFailureTest, IsPrintedAndFrameComesBack) {
    const GrabOrCloseFailure &c = GetParam();
    driverScript.grabStatus = c.grab;
    driverScript.closeStatus = c.close;
    // Unlike the ending steps, a failed grab or close still counts as a completed run: the result
    // is true, fail's step stays grabStepNone, and the buffer comes back for the caller to free.
    // The caller learns of the error from the two status fields.
    EXPECT_TRUE(run());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "close"}));
    EXPECT_EQ(capturedText, std::string(banner) + oneFreeCamera + c.tail);
    EXPECT_NE(frame.pBuffer, nullptr);
    EXPECT_EQ(outcome.grabStatus, c.grab);
    EXPECT_EQ(outcome.closeStatus, c.close);
    EXPECT_EQ(outcome.failedStep, grabStepNone);
}

// The last row uses -1 and 9, which have no name in the driver's error texts, and so must be
// printed as numbers. It also fixes the order when both fail: the grab's two lines come before the
// close's two.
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
    // The same status is scripted in this test and the next; only acceptLoadedDriver differs.
    // Accepted, it becomes a notice between the banner and the listing and the run goes on.
    // Otherwise it ends the run right after the load call.
    driverScript.loadStatus = qerrDriverAlreadyLoaded;
    frontEnd.acceptLoadedDriver = true;
    EXPECT_TRUE(run());
    EXPECT_EQ(capturedText, std::string(banner) + "QCamDriver already loaded...\n" + oneFreeCamera);
}

TEST_F(GrabSequenceTest, AlreadyLoadedDriverIsALoadFailureOtherwise) {
    driverScript.loadStatus = qerrDriverAlreadyLoaded;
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
    // An empty list has an end value of its own. The run returns false, yet fail is not called, so
    // a front end has to look at outcome.end to tell this from a failed step.
    EXPECT_EQ(outcome.end, grabNoCamera);
    EXPECT_TRUE(failMessages.empty());
}

TEST_F(GrabSequenceTest, TwoCamerasAreListedAndEntryZeroInUseEnds) {
    driverScript.cameraCount = 2;
    driverScript.entries = {camera(5, 6, 7, 1), camera(8, 9, 10, 0)};
    EXPECT_FALSE(run());
    // The whole text is compared, down to the last byte: the in-use line has its own program
    // prefix and no line end. Both cameras are listed before the first one's isOpen stops the run,
    // and open is never called.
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
    // The second camera is the one in use here, so the run must judge only the entry it is about
    // to open.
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
    // The script holds exactly ten entries whatever the count claims, so reading entry 10 would
    // run past the list.
    driverScript.entries.assign(10, camera(1, 2, 3, 0));
    EXPECT_TRUE(run());
    // The count is printed as a signed int: 11 gives "Found 11 cameras." and 4294967295 gives
    // "Found -1 cameras." Requiring the position to equal the banner's length shows that the line
    // follows the banner directly.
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
    // Static, so the lambda can name it without a capture.
    static unsigned char elsewhere[4];
    driverScript.onGrab = [](CameraFrame *f) { f->pBuffer = elsewhere; };
    EXPECT_TRUE(run());
    // TearDown passes frame.pBuffer to free, so the frame must come back with the address the
    // allocator gave. With the driver's address in it, free would be called on a static array.
    EXPECT_NE(frame.pBuffer, static_cast<void *>(elsewhere));
    EXPECT_NE(frame.pBuffer, nullptr);
    EXPECT_NE(capturedText.find("The driver changed the frame buffer address"), std::string::npos);
}

// Requests: three free cameras whose ids and uniqueIds tell them apart.
class GrabRequestTest : public GrabSequenceTest {
protected:
    void SetUp() override {
        GrabSequenceTest::SetUp();
        driverScript.cameraCount = 3;
        driverScript.entries = {camera(11, 6, 101, 0), camera(12, 6, 102, 0), camera(13, 6, 103, 0)};
        driverScript.imageSize = 4;
        // Each grab fills its part with its own 1-based grab number.
        driverScript.onGrab = [](CameraFrame *f) {
            unsigned char mark = static_cast<unsigned char>(driverRecord.buffersAtGrab.size());
            std::memset(f->pBuffer, mark, f->bufferSize);
            f->frameNumber = mark;
        };
    }
    void TearDown() override { free(outcome.buffer); }

    bool runRequest() { return runGrabSequence(&frontEnd, &request, frames, &outcome); }
    static bool endsWithInUse() {
        const std::string tail = "tavikmex_grab: Camera seems to be in use.";
        return capturedText.size() >= tail.size() &&
               capturedText.compare(capturedText.size() - tail.size(), tail.size(), tail) == 0;
    }

    GrabRequest request{};
    // Five records cover the largest frameCount used with this fixture. A test that asks for more
    // frames in a series must enlarge the array, since each frame of a series fills its own
    // record.
    CameraFrame frames[5] = {};
};

// One way of choosing a camera and what must come of it. Fields that the choice does not use may
// still hold tempting values: the "First" row names position 2 and uniqueId 102, and must open
// camera 11 all the same.
struct ChoiceCase {
    const char *name;
    GrabCameraChoice choice;
    uint32_t position;
    // Matters only for the number shown in the message; position itself counts from zero. Position
    // 3 with base 1 is reported as camera 4, position 7 with base 0 as camera 7.
    uint32_t numberBase;
    // Wider than the 32-bit field in the list on purpose. 101 + 2^32 is 4294967397, which cut to
    // 32 bits would be 101 and would wrongly match the first camera.
    int64_t uniqueId;
    int32_t inUseCamera;   // list position marked in use, or -1
    GrabEnd end;
    int32_t openedId;      // -1: nothing opened
    const char *failMessage;
};

class CameraChoiceTest : public GrabRequestTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(CameraChoiceTest, OpensTheChosenOrSaysWhyNot) {
    const ChoiceCase &c = GetParam();
    request.choice = c.choice;
    request.cameraPosition = c.position;
    request.cameraNumberBase = c.numberBase;
    request.uniqueId = c.uniqueId;
    if (c.inUseCamera >= 0) {
        driverScript.entries[static_cast<size_t>(c.inUseCamera)].isOpen = 1;
    }
    EXPECT_EQ(runRequest(), c.end == grabFrameHandedBack);
    EXPECT_EQ(outcome.end, c.end);
    // The whole list is printed whichever camera is chosen.
    EXPECT_NE(capturedText.find("Found camera (2)\n cameraId: 13\n"), std::string::npos);
    if (c.openedId >= 0) {
        EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "close"}));
        EXPECT_EQ(driverRecord.openedCameraId, c.openedId);
        EXPECT_EQ(outcome.openedCamera.cameraId, c.openedId);
        // openedPosition is an index into the list as the driver gave it, so looking it up there
        // must lead to the camera that was opened.
        EXPECT_EQ(driverScript.entries[outcome.openedPosition].cameraId, c.openedId);
    } else {
        EXPECT_EQ(driverRecord.calls, (Calls{"load", "list"}));
        EXPECT_TRUE(allocationRequests.empty());
    }
    std::vector<std::string> expectedFails;
    if (c.failMessage != nullptr) {
        expectedFails.push_back(c.failMessage);
    }
    EXPECT_EQ(failMessages, expectedFails);
    // Checked in both directions: the in-use text ends the output exactly when the run ended for
    // that reason, and no other ending may print it last.
    EXPECT_EQ(c.end == grabCameraInUse, endsWithInUse());
}

// A position past the list is refused, not clamped to the last camera. For position 4294967295
// with base 1 the message says 4294967296, so the sum has to be made in more than 32 bits; in 32
// it would wrap to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraChoiceTest,
    ::testing::Values(
        ChoiceCase{"First", chooseFirstCamera, 2, 1, 102, -1, grabFrameHandedBack, 11, nullptr},
        ChoiceCase{"LastPosition", chooseListPosition, 2, 1, 0, -1, grabFrameHandedBack, 13, nullptr},
        ChoiceCase{"UniqueId", chooseUniqueId, 0, 1, 102, -1, grabFrameHandedBack, 12, nullptr},
        ChoiceCase{"PositionPastTheList", chooseListPosition, 3, 1, 0, -1, grabNoSuchCamera, -1,
                   "tavik_grab: No camera 4 in the list.\n"},
        ChoiceCase{"PositionFarPastTheList", chooseListPosition, 4294967295u, 1, 0, -1, grabNoSuchCamera, -1,
                   "tavik_grab: No camera 4294967296 in the list.\n"},
        ChoiceCase{"PositionCountedFromZero", chooseListPosition, 7, 0, 0, -1, grabNoSuchCamera, -1,
                   "tavik_grab: No camera 7 in the list.\n"},
        ChoiceCase{"UnknownUniqueId", chooseUniqueId, 0, 1, -5, -1, grabNoSuchCamera, -1,
                   "tavik_grab: No camera with uniqueId -5.\n"},
        ChoiceCase{"UniqueIdNoFieldHolds", chooseUniqueId, 0, 1, 101 + (int64_t{1} << 32), -1, grabNoSuchCamera, -1,
                   "tavik_grab: No camera with uniqueId 4294967397.\n"},
        // Only the chosen camera's use matters, not the first's.
        ChoiceCase{"ChosenInUse", chooseListPosition, 1, 1, 0, 1, grabCameraInUse, -1, nullptr},
        ChoiceCase{"FirstInUseOtherChosen", chooseUniqueId, 0, 1, 103, 0, grabFrameHandedBack, 13, nullptr}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

TEST_F(GrabRequestTest, SeriesGrabsFramesIntoTheirPartsBetweenOneOpenAndOneClose) {
    request.frameCount = 3;
    QCam_Err statuses[3] = {-9, -9, -9};
    request.grabStatuses = statuses;
    driverScript.grabStatusSeries = {0, 18, 0};  // the middle grab fails; the series goes on
    ASSERT_TRUE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "grab", "grab", "close"}));
    // One block for the series, from the front end's one allocator.
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{12}));
    unsigned char *buffer = static_cast<unsigned char *>(outcome.buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(outcome.bufferBytes, 12u);
    EXPECT_EQ(driverRecord.buffersAtGrab, (std::vector<const void *>{buffer, buffer + 4, buffer + 8}));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(frames[k].pBuffer, buffer + 4 * k);
        EXPECT_EQ(frames[k].bufferSize, 4u);
        EXPECT_EQ(frames[k].frameNumber, k + 1);
        EXPECT_EQ(buffer[4 * k + 3], k + 1) << "frame " << k << " wrote outside its part";
    }
    EXPECT_EQ(frames[3].pBuffer, nullptr);
    EXPECT_EQ(std::vector<QCam_Err>(statuses, statuses + 3), (std::vector<QCam_Err>{0, 18, 0}));
    EXPECT_EQ(outcome.framesGrabbed, 3u);
    EXPECT_EQ(outcome.failedGrabs, 1u);
    EXPECT_EQ(outcome.grabStatus, 18);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(capturedText.substr(capturedText.find("isOpen: 0\n\nFound camera (2)")),
              "isOpen: 0\n\nFound camera (2)\n cameraId: 13\n cameraType: 6\n uniqueId: 103\n isOpen: 0\n\n"
              "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n");
}

// The one per-frame hook: after every grab, the last included, with the frame's own record and the
// camera still open; false stops the series there and the camera is closed as after the last frame.
// Stopped only when frames were left; the statuses of frames never grabbed stay as they were.
struct SeenByHook {
    std::vector<uint32_t> indices;
    std::vector<const CameraFrame *> records;
    std::vector<QCam_Err> statuses;
    bool everCalledWithCameraClosed = false;
    bool everCalledBeforeItsGrab = false;
    bool everLentOrStamped = false;  // off the stream nothing is lent and nothing stamped
    uint32_t stopAt;  // the hook answers false at this index
};
bool watchFrame(void *context, const TakenFrame *taken) {
    SeenByHook *seen = static_cast<SeenByHook *>(context);
    const uint32_t index = taken->index;
    const CameraFrame *frame = taken->frame;
    const QCam_Err status = taken->status;
    seen->everLentOrStamped |= taken->bufferLent || taken->stamp.frameId != 0 || taken->stamp.lostBefore != 0;
    seen->indices.push_back(index);
    seen->records.push_back(frame);
    seen->statuses.push_back(status);
    seen->everCalledWithCameraClosed |= !driverRecord.cameraOpen;
    seen->everCalledBeforeItsGrab |= driverRecord.buffersAtGrab.size() != index + 1;
    return index != seen->stopAt;
}

class FrameHookTest : public GrabRequestTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(FrameHookTest, SeesEveryGrabAndStopsWhereItAnswersFalse) {
    const uint32_t stopAt = GetParam();  // 9: never stops
    SeenByHook seen;
    seen.stopAt = stopAt;
    request.frameCount = 4;
    request.afterFrame = watchFrame;
    request.afterFrameContext = &seen;
    QCam_Err statuses[4] = {-9, -9, -9, -9};
    request.grabStatuses = statuses;
    driverScript.grabStatusSeries = {0, 18, 0, 0};
    ASSERT_TRUE(runRequest());
    const uint32_t grabbed = stopAt < 4 ? stopAt + 1 : 4;
    std::vector<uint32_t> indices;
    std::vector<const CameraFrame *> records;
    for (uint32_t k = 0; k < grabbed; ++k) {
        indices.push_back(k);
        records.push_back(&frames[k]);
        EXPECT_EQ(statuses[k], k == 1 ? 18 : 0);
    }
    for (uint32_t k = grabbed; k < 4; ++k) {
        EXPECT_EQ(statuses[k], -9) << "frame " << k << " was never grabbed";
    }
    EXPECT_EQ(seen.indices, indices);
    EXPECT_EQ(seen.records, records);
    EXPECT_EQ(seen.statuses, std::vector<QCam_Err>(statuses, statuses + grabbed));
    EXPECT_FALSE(seen.everCalledWithCameraClosed);
    EXPECT_FALSE(seen.everCalledBeforeItsGrab);
    EXPECT_FALSE(seen.everLentOrStamped);
    EXPECT_FALSE(outcome.streamed);
    EXPECT_EQ(outcome.framesGrabbed, grabbed);
    EXPECT_EQ(outcome.stopped, stopAt < 3) << "false after the last frame stops nothing";
    EXPECT_EQ(static_cast<uint32_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), "grab")), grabbed);
    EXPECT_EQ(driverRecord.calls.back(), "close");
    EXPECT_FALSE(driverRecord.cameraOpen);
    // The whole series' block is held whatever was grabbed: the caller releases it as ever.
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{16}));
}

INSTANTIATE_TEST_SUITE_P(StopAt, FrameHookTest, ::testing::Values(9u, 0u, 1u, 3u));

// One frame: the hook is called once, and its false does not make the run a stopped one.
TEST_F(GrabRequestTest, OneFrameHookCalledOnceAndStopsNothing) {
    SeenByHook seen;
    seen.stopAt = 0;
    request.afterFrame = watchFrame;
    request.afterFrameContext = &seen;
    ASSERT_TRUE(runRequest());
    EXPECT_EQ(seen.indices, (std::vector<uint32_t>{0}));
    EXPECT_EQ(seen.records, (std::vector<const CameraFrame *>{&frames[0]}));
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.framesGrabbed, 1u);
}

// Recording: one frame's buffer and one record, both as fresh before every grab as before the
// first, each frame seen by afterFrame as it was grabbed; afterFrame's false stops the series.
struct SeenFrame {
    uint32_t index;
    QCam_Err status;
    // A copy, because the recording reuses its one buffer and the next grab replaces what the
    // pointer leads to.
    std::vector<unsigned char> pixels;
    uint16_t frameNumber;
};
struct Recording {
    uint32_t stopAt;  // afterFrame answers false at this index
    std::vector<SeenFrame> seen;
    std::vector<bool> freshAtGrab;  // buffer all zero and record unfilled when the grab began
};
Recording *currentRecording = nullptr;
bool keepFrame(void *context, const TakenFrame *taken) {
    Recording *recording = static_cast<Recording *>(context);
    const uint32_t index = taken->index;
    const CameraFrame *frame = taken->frame;
    const QCam_Err status = taken->status;
    const unsigned char *bytes = static_cast<const unsigned char *>(frame->pBuffer);
    recording->seen.push_back(SeenFrame{index, status, std::vector<unsigned char>(bytes, bytes + 4), frame->frameNumber});
    return index != recording->stopAt;
}

class RecordingTest : public GrabRequestTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RecordingTest, GrabsEveryFrameIntoOneZeroedBufferAndHandsEachOn) {
    const uint32_t stopAt = GetParam();  // 9: never stops
    Recording recording{stopAt, {}, {}};
    currentRecording = &recording;
    request.frameCount = 4;
    request.reuseOneFrameBuffer = true;
    request.afterFrame = keepFrame;
    request.afterFrameContext = &recording;
    driverScript.grabStatusSeries = {0, 18, 0, 0};
    // A failed grab writes nothing; the others fill their frame with their grab number.
    driverScript.onGrab = [](CameraFrame *f) {
        const unsigned char *bytes = static_cast<const unsigned char *>(f->pBuffer);
        currentRecording->freshAtGrab.push_back(f->bufferSize == 4 && f->frameNumber == 0 && f->width == 0 &&
                                                std::all_of(bytes, bytes + 4, [](unsigned char b) { return b == 0; }));
        unsigned char mark = static_cast<unsigned char>(driverRecord.buffersAtGrab.size());
        f->width = 2;
        if (mark != 2) {
            std::memset(f->pBuffer, mark, f->bufferSize);
            f->frameNumber = mark;
        }
    };
    ASSERT_TRUE(runRequest());
    const uint32_t grabbed = stopAt < 4 ? stopAt + 1 : 4;
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{4}));
    EXPECT_EQ(outcome.bufferBytes, 4u);
    EXPECT_EQ(driverRecord.buffersAtGrab, std::vector<const void *>(grabbed, outcome.buffer));
    EXPECT_EQ(frames[1].pBuffer, nullptr) << "a recording uses one record";
    EXPECT_EQ(recording.freshAtGrab, std::vector<bool>(grabbed, true));
    ASSERT_EQ(recording.seen.size(), grabbed);
    for (uint32_t k = 0; k < grabbed; ++k) {
        const SeenFrame &seen = recording.seen[k];
        unsigned char mark = k == 1 ? 0 : static_cast<unsigned char>(k + 1);
        EXPECT_EQ(seen.index, k);
        EXPECT_EQ(seen.status, k == 1 ? 18 : 0);
        EXPECT_EQ(seen.pixels, std::vector<unsigned char>(4, mark)) << "frame " << k;
        EXPECT_EQ(seen.frameNumber, mark);
    }
    EXPECT_EQ(outcome.framesGrabbed, grabbed);
    EXPECT_EQ(outcome.failedGrabs, grabbed > 1 ? 1u : 0u);
    EXPECT_EQ(outcome.stopped, stopAt < 3);
    EXPECT_EQ(driverRecord.calls.back(), "close");
    EXPECT_FALSE(driverRecord.cameraOpen);
}

INSTANTIATE_TEST_SUITE_P(StopAt, RecordingTest, ::testing::Values(9u, 0u, 2u, 3u));

// The one allocator is asked once, for the run's whole block counted in size_t: a total that does
// not fit (only a 32-bit process has one) is refused before it is asked, with a text that says so; a
// recording asks for one frame whatever the series' length. Either way, or when the allocator gives
// nothing, the run ends at the allocation with the camera closed and no buffer held.
struct AllocationCase {
    const char *name;
    uint32_t frameCount;
    uint32_t imageSize;
    bool reuseOneFrameBuffer;
    const char *firstText;        // printed before the failure, or empty
    std::vector<size_t> asked;    // what the allocator, which gives nothing, was asked for
};
class AllocationTest : public GrabRequestTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(AllocationTest, ClosesAndHoldsNoBuffer) {
    const AllocationCase &c = GetParam();
    request.frameCount = c.frameCount;
    request.reuseOneFrameBuffer = c.reuseOneFrameBuffer;
    driverScript.imageSize = c.imageSize;
    allocatorGivesNothing = true;
    EXPECT_FALSE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "close"}));
    EXPECT_EQ(outcome.end, grabEndedByFailure);
    EXPECT_EQ(outcome.failedStep, grabStepAllocation);
    EXPECT_EQ(outcome.buffer, nullptr);
    EXPECT_EQ(frames[0].pBuffer, nullptr);
    EXPECT_EQ(allocationRequests, c.asked);
    EXPECT_EQ(failMessages, (std::vector<std::string>{"tavik_grab: Failed to allocate frame buffer.\n"}));
    EXPECT_NE(capturedText.find(std::string(c.firstText) + "tavik_grab: Failed to allocate frame buffer.\n"),
              std::string::npos);
}

const AllocationCase allocationCases[] = {
    {"OneFrame", 1, 4, false, "", {4}},
    {"Series", 3, 4, false, "", {12}},
    // 2 GiB frames: a series of them is refused in a 32-bit process, a recording asks for one.
    {"RecordingAsksOneFrame", 3, 0x80000000u, true, "", {0x80000000u}},
#if SIZE_MAX > UINT32_MAX
    // The widest total there is reaches the allocator whole, not cut to 32 bits.
    {"WidestTotal", UINT32_MAX, UINT32_MAX, false, "", {size_t{UINT32_MAX} * UINT32_MAX}},
#else
    {"WidestTotal", UINT32_MAX, UINT32_MAX, false,
     "tavik_grab: 4294967295 frames of 4294967295 bytes are more than one buffer can hold.\n", {}},
    {"TotalAboveAddressSpace", 3, 0x60000000u, false,
     "tavik_grab: 3 frames of 1610612736 bytes are more than one buffer can hold.\n", {}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, AllocationTest, ::testing::ValuesIn(allocationCases),
                         [](const ::testing::TestParamInfo<AllocationCase> &info) { return std::string(info.param.name); });

TEST_F(GrabRequestTest, ListOnlyOpensNothingAndHandsBackTheList) {
    request.listOnly = true;
    request.frameCount = 3;
    // False here does not mean failure: true is kept for a run that hands frames back. frameCount
    // is set only to show that a listing takes no notice of it.
    EXPECT_FALSE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list"}));
    EXPECT_EQ(outcome.end, grabListed);
    EXPECT_EQ(outcome.cameraCount, 3u);
    EXPECT_EQ(outcome.listedCount, 3u);
    EXPECT_EQ(outcome.cameras[2].uniqueId, 103);
    EXPECT_TRUE(allocationRequests.empty());
    EXPECT_TRUE(failMessages.empty());
}

// No camera is a list too, not a failure.
TEST_F(GrabRequestTest, ListOnlyWithNoCameraIsAList) {
    request.listOnly = true;
    // The three scripted entries stay in place, so listedCount has to follow the count the driver
    // reports. The same empty list ends an ordinary run as grabNoCamera.
    driverScript.cameraCount = 0;
    EXPECT_FALSE(runRequest());
    EXPECT_EQ(outcome.end, grabListed);
    EXPECT_EQ(outcome.listedCount, 0u);
}

// Progress goes to its own sink, every failure to the front end's: a quiet run shows only failures.
struct QuietCase {
    const char *name;
    // A function instead of ready-made values, because parameters are built before SetUp resets
    // the driver script. The test calls it afterwards, so its changes last.
    void (*script)();
    const char *text;
};
class QuietProgressTest : public GrabRequestTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietProgressTest, ShowsOnlyTheFailureTexts) {
    // Makes the already-loaded status a matter of progress, which the quiet run must swallow.
    // Without it that case would be a load failure with a text of its own.
    frontEnd.acceptLoadedDriver = true;
    request.progress = discardMessage;
    GetParam().script();
    // The result is not looked at, since the cases end in different ways; only the text matters
    // here.
    runRequest();
    EXPECT_EQ(capturedText, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietProgressTest,
    ::testing::Values(QuietCase{"GoodGrab", [] {}, ""},
                      QuietCase{"AlreadyLoaded", [] { driverScript.loadStatus = qerrDriverAlreadyLoaded; }, ""},
                      QuietCase{"GrabAndCloseFail",
                                [] {
                                    driverScript.grabStatus = qerrBufferTooSmall;
                                    driverScript.closeStatus = qerrUnplugged;
                                },
                                "QCam_Err: qerrBufferTooSmall\ntavik_grab: Failed to grab frame.\n"
                                "QCam_Err: qerrUnplugged\ntavik_grab: Failed to close camera.\n"},
                      QuietCase{"InUse", [] { driverScript.entries[0].isOpen = 1; },
                                "tavikmex_grab: Camera seems to be in use."},
                      QuietCase{"OpenFails", [] { driverScript.openStatus = qerrHardwareFault; },
                                "QCam_Err: qerrHardwareFault\ntavik_grab: Failed to open camera.\n"}),
    [](const ::testing::TestParamInfo<QuietCase> &info) { return std::string(info.param.name); });

}  // namespace

// Settings: applied once, after the open and before the image-size query, for a whole series.
TEST_F(GrabRequestTest, SeriesAppliesSettingsOnceBetweenOpenAndImageSize) {
    request.frameCount = 3;
    request.settings = "ExposureTimeAbs=5000 GainRaw=1";
    ASSERT_TRUE(runRequest());
    // The settings come before the size query, so the buffer is sized for the camera as the
    // settings left it. One call serves the three grabs.
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "settings", "info", "grab", "grab", "grab", "close"}));
    EXPECT_EQ(driverRecord.settingsApplied, (std::vector<std::string>{"ExposureTimeAbs=5000 GainRaw=1"}));
    EXPECT_TRUE(driverRecord.cameraOpenAtSettings);
    EXPECT_EQ(driverRecord.handlesPassed.front(), 77u);
    EXPECT_TRUE(failMessages.empty());
}

// No settings, or only spaces: the driver's function is never called.
class NoSettingsTest : public GrabRequestTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(NoSettingsTest, NeverAsksTheDriver) {
    request.settings = GetParam();
    ASSERT_TRUE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "info", "grab", "close"}));
}

std::string noSettingsName(const ::testing::TestParamInfo<const char *> &info) {
    return info.param == nullptr ? "Null" : *info.param == '\0' ? "Empty" : "OnlySpaces";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSettingsTest, ::testing::Values(static_cast<const char *>(nullptr), "", "   "),
                         noSettingsName);

// Nor for a list, which opens nothing.
TEST_F(GrabRequestTest, ListWithSettingsNeverAsksTheDriver) {
    request.settings = "Gain=2";
    request.listOnly = true;
    EXPECT_FALSE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list"}));
    EXPECT_EQ(outcome.end, grabListed);
}

struct SettingsRefusal {
    const char *name;
    std::string driverMessage;  // the bytes the driver writes
    std::string failMessage;
};

void PrintTo(const SettingsRefusal &c, std::ostream *out) {
    *out << c.name;
}

class SettingsRefusalTest : public GrabRequestTest,
                            public ::testing::WithParamInterface<std::tuple<SettingsRefusal, bool>> {};

// A refusal closes the camera before fail, with the driver's status and reason, made one printable
// line whatever the driver wrote; with a fail that returns (the console) and one that does not.
TEST_P(SettingsRefusalTest, ClosesAndSaysWhy) {
    const SettingsRefusal &c = std::get<0>(GetParam());
    bool hostStyle = std::get<1>(GetParam());
    frontEnd.fail = hostStyle ? failNotReturning : failPrinting;
    request.settings = "GainRaw=1 Gian=3";
    driverScript.settingsStatus = qerrNotSupported;
    driverScript.settingsMessage = c.driverMessage;
    bool threw = false;
    try {
        EXPECT_FALSE(runRequest());
    } catch (const HostError &) {
        threw = true;
    }
    EXPECT_EQ(threw, hostStyle);
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "settings", "close"}));
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(failMessages, (std::vector<std::string>{c.failMessage}));
    EXPECT_EQ(stepsAtFail, (std::vector<GrabStep>{grabStepSettings}));
    EXPECT_EQ(outcome.end, grabEndedByFailure);
    EXPECT_EQ(outcome.failedStatus, qerrNotSupported);
    EXPECT_TRUE(allocationRequests.empty());
    std::string tail = "QCam_Err: qerrNotSupported\n" + (hostStyle ? std::string() : c.failMessage);
    ASSERT_GE(capturedText.size(), tail.size());
    EXPECT_EQ(capturedText.substr(capturedText.size() - tail.size()), tail);
}

// The reason is closed with a full stop unless it brings one, and a line end is dropped, so the
// first two rows give the same message. An empty reason leaves out the colon. The tab and the 0x01
// byte each become a space. The literal is split after \x01 because the f of "found" would
// otherwise be read as part of the hex number.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRefusalTest,
    ::testing::Combine(
        ::testing::Values(
            SettingsRefusal{"FeatureNamed", "Gian: not found",
                            "tavik_grab: Failed to apply camera settings: Gian: not found.\n"},
            SettingsRefusal{"OwnStopAndLineEnd", "Gian: not found.\n",
                            "tavik_grab: Failed to apply camera settings: Gian: not found.\n"},
            SettingsRefusal{"NoReason", "", "tavik_grab: Failed to apply camera settings.\n"},
            SettingsRefusal{"ControlCharacters", "Gian:\tnot\x01" "found",
                            "tavik_grab: Failed to apply camera settings: Gian: not found.\n"},
            // 300 bytes without a terminator into a buffer of 256: cut at 255.
            SettingsRefusal{"NoTerminator", std::string(300, 'x'),
                            "tavik_grab: Failed to apply camera settings: " + std::string(255, 'x') + ".\n"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SettingsRefusal, bool>> &info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_FailNoReturn" : "_FailReturns");
    });

namespace {

size_t sinkCalls = 0;

// Stands in for captureSink where the number of calls matters as well as the text. It formats into
// 512 bytes and so adds at most 511 characters per call to capturedText.
int countingSink(const char *format, ...) {
    ++sinkCalls;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    capturedText += text;
    return 0;
}

}  // namespace

// A run refused at its settings with everything at its widest (ten listed cameras of the widest
// numbers, unknown statuses at the settings and the close, the longest reason): what the sinks print
// stays within the bounds the front ends' keepers are sized from, and what fail receives within
// grabFailureTextBytes.
TEST_F(GrabRequestTest, SettingsRefusalAtItsWidestFitsTheTextBounds) {
    sinkCalls = 0;
    frontEnd.sink = countingSink;
    // Records the message without printing it, so capturedText holds only what went through the
    // sink and can be held against the sink's bounds. The message is measured separately below.
    frontEnd.fail = [](void *, const char *message) { failMessages.push_back(message); };
    // Read as a signed int this is -2147483648, 11 characters, the widest a 32-bit count can
    // print. INT32_MIN does the same for the camera fields and the two statuses.
    driverScript.cameraCount = 0x80000000u;
    driverScript.entries.assign(qcamListCapacity, camera(INT32_MIN, INT32_MIN, INT32_MIN, 0));
    driverScript.settingsStatus = INT32_MIN;
    driverScript.settingsMessage = std::string(300, 'x');
    driverScript.closeStatus = INT32_MIN;
    request.settings = "Gain=2";
    EXPECT_FALSE(runRequest());
    EXPECT_EQ(driverRecord.calls, (Calls{"load", "list", "open", "settings", "close"}));
    EXPECT_NE(capturedText.find("Failed to close camera."), std::string::npos);
    EXPECT_LE(capturedText.size(), grabTextBytesBound(1));
    EXPECT_LE(sinkCalls, grabTextCountBound(1));
    ASSERT_EQ(failMessages.size(), 1u);
    // Strictly less, which leaves a byte for the terminating null in a buffer of
    // grabFailureTextBytes.
    EXPECT_LT(failMessages[0].size(), size_t{grabFailureTextBytes});
}
