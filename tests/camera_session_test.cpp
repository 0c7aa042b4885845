// The camera session against the scripted driver with its stream: one open for many grabs, the background
// stream's ring (order, drops counted, peek), its ends, the close with a stream running, the features'
// ends, and the one-call grab beside an open session.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera_session.h"
#include "capture_sink.h"
#include "grab_sequence.h"
#include "scripted_driver.h"

namespace {

using Calls = std::vector<std::string>;

// The frames the stream hands in all: takes after them find none, as a camera between frames (a millisecond each).
std::atomic<uint32_t> framesAllowed{0};

void *allocZeroedForTest(void *context, size_t byteCount) {
    if (context != nullptr && *static_cast<bool *>(context)) {
        return nullptr;
    }
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failKeeping(void *, const char *message) {
    captureSink("%s", message);
}

size_t callsOf(const char *name) {
    return static_cast<size_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), name));
}

// One camera of frames of 4 bytes, each byte the low byte of its frame number; the stream gives
// framesAllowed frames, then waits.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        capturedText.clear();
        framesAllowed = 0;
        driverScript.imageSize = 4;
        driverScript.onGrab = [](CameraFrame *f) {
            std::memset(f->pBuffer, static_cast<unsigned char>(f->frameNumber), 4);
            f->width = 2;
            f->height = 2;
            f->bits = 8;
        };
        driverScript.takeStatus = qerrLostSync;
        driverScript.onTake = [](uint32_t take) {
            const bool frameDue = driverRecord.buffersTaken.size() < framesAllowed;
            driverScript.takeFailsFrom = frameDue ? UINT32_MAX : take;
            if (!frameDue) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        frontEnd.sink = captureSink;
        frontEnd.allocZeroed = allocZeroedForTest;
        frontEnd.fail = failKeeping;
        frontEnd.acceptLoadedDriver = true;
        frontEnd.context = &refuseAllocation;
    }
    void TearDown() override {
        closeEveryCameraSession();
        EXPECT_EQ(openCameraSessionCount(), 0u);
    }

    CameraSession *open() {
        GrabOutcome outcome{};
        CameraSession *session = openCameraSession(&frontEnd, nullptr, &outcome);
        EXPECT_NE(session, nullptr) << capturedText;
        EXPECT_EQ(outcome.end, grabCameraOpened);
        EXPECT_EQ(outcome.allocatedSize, 4u);
        return session;
    }

    // Waits until the stream delivered this many frames in all (the test's own timeout: 5 s).
    static void waitDelivered(CameraSession *session, uint64_t delivered) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        SessionStreamState state{};
        do {
            cameraSessionStreamState(session, &state);
            if (state.delivered >= delivered || !state.running) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(state.delivered, delivered);
    }

    bool refuseAllocation = false;
    GrabFrontEnd frontEnd{};
};

// One open, three grabs of one frame and a series from the stream, one close: the camera opened and
// closed once, the open's texts once, the frames each the camera's next.
TEST_F(SessionTest, OneOpenServesManyGrabsAndOneCloseClosesIt) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    EXPECT_NE(capturedText.find("tavik_grab\nFound 1 cameras."), std::string::npos);
    const uint32_t id = cameraSessionId(session);
    EXPECT_EQ(findCameraSession(id), session);
    for (int k = 0; k < 3; ++k) {
        CameraFrame frame{};
        GrabOutcome outcome{};
        capturedText.clear();
        ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
        EXPECT_EQ(outcome.end, grabFrameHandedBack);
        EXPECT_EQ(outcome.openedCamera.cameraId, cameraSessionCamera(session)->cameraId);
        EXPECT_EQ(capturedText, "") << "a grab on the session says nothing of the open";
        free(outcome.buffer);
    }
    framesAllowed = 100;
    GrabRequest series{};
    series.frameCount = 5;
    CameraFrame frames[5] = {};
    GrabOutcome outcome{};
    ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, &series, frames, &outcome));
    EXPECT_TRUE(outcome.streamed);
    EXPECT_EQ(outcome.framesGrabbed, 5u);
    EXPECT_EQ(outcome.closeStatus, 0);
    free(outcome.buffer);
    EXPECT_TRUE(driverRecord.cameraOpen);

    EXPECT_EQ(closeCameraSession(session, captureSink), 0);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(findCameraSession(id), nullptr) << "a closed session's id names nothing";
    EXPECT_EQ(closeCameraSession(nullptr, captureSink), 0) << "closing nothing is harmless";
    EXPECT_EQ(callsOf("open"), 1u);
    EXPECT_EQ(callsOf("close"), 1u);
    EXPECT_EQ(callsOf("grab"), 3u);
    EXPECT_EQ(callsOf("streamStart"), 1u);
    EXPECT_EQ(callsOf("streamStop"), 1u);
}

// A ring of 3 given 5 frames keeps the newest 3 and counts the 2 it dropped, in the state and in the
// first frame taken; frames come out oldest first with their pixels, records and stamps; the newest
// stays peekable after it was taken, and a peek for a newer one waits for it.
TEST_F(SessionTest, RingKeepsTheNewestInOrderCountsDropsAndPeeksTheNewest) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    SessionStreamOptions options{};
    options.ringFrames = 3;
    SessionFailure failure{};
    ASSERT_TRUE(startCameraSessionStream(session, &options, &failure)) << failure.text;
    EXPECT_EQ(failure.end, runEndCount);
    framesAllowed = 5;
    waitDelivered(session, 5);
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    EXPECT_TRUE(state.running);
    EXPECT_TRUE(state.streamed);
    EXPECT_EQ(state.droppedByRing, 2u);
    EXPECT_EQ(state.inRing, 3u);
    EXPECT_EQ(state.ringFrames, 3u);
    EXPECT_EQ(state.newestSequence, 5u);

    EXPECT_EQ(waitForCameraSessionFrames(session, 2, 0), 3u);
    SessionFrame records[4] = {};
    unsigned char pixels[16] = {};
    ASSERT_EQ(takeCameraSessionFrames(session, 4, records, pixels), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(records[k].sequence, k + 3);
        EXPECT_EQ(records[k].stamp.frameId, k + 3);
        EXPECT_EQ(records[k].status, 0);
        EXPECT_EQ(records[k].frame.width, 2);
        EXPECT_EQ(records[k].frame.pBuffer, pixels + 4 * k);
        EXPECT_EQ(records[k].frame.bufferSize, 4u);
        EXPECT_EQ(pixels[4 * k + 3], k + 3) << "frame " << k << " is not its own";
    }
    EXPECT_EQ(records[0].stamp.lostBefore, 2u) << "the frames the ring dropped count before the next one taken";
    EXPECT_EQ(records[1].stamp.lostBefore, 0u);
    EXPECT_EQ(takeCameraSessionFrames(session, 4, records, pixels), 0u);

    SessionFrame newest{};
    unsigned char peeked[4] = {};
    ASSERT_TRUE(peekCameraSessionFrame(session, 0, 0, &newest, peeked));
    EXPECT_EQ(newest.sequence, 5u);
    EXPECT_EQ(peeked[0], 5);
    EXPECT_FALSE(peekCameraSessionFrame(session, 5, 30, &newest, peeked)) << "nothing newer came";
    framesAllowed = 7;
    ASSERT_TRUE(peekCameraSessionFrame(session, 5, 5000, &newest, peeked));
    EXPECT_GT(newest.sequence, 5u);
    waitDelivered(session, 7);
    EXPECT_EQ(waitForCameraSessionFrames(session, 2, 5000), 2u);
    ASSERT_EQ(takeCameraSessionFrames(session, 2, records, pixels), 2u);
    EXPECT_EQ(records[0].sequence, 6u);
    EXPECT_EQ(records[0].stamp.lostBefore, 0u);
    EXPECT_EQ(records[1].sequence, 7u);

    SessionStreamState final{};
    EXPECT_TRUE(stopCameraSessionStream(session, &final));
    EXPECT_FALSE(final.running);
    EXPECT_EQ(final.end, streamRanToEnd);
    EXPECT_EQ(final.delivered, 7u);
    EXPECT_EQ(final.droppedByRing, 2u);
    EXPECT_FALSE(stopCameraSessionStream(session, nullptr)) << "no stream is left to stop";
    EXPECT_FALSE(peekCameraSessionFrame(session, 0, 0, &newest, peeked));
}

// What a running stream excludes: a grab and a second start, each said; after the stop both work.
TEST_F(SessionTest, GrabAndSecondStartAreRefusedWhileTheStreamRuns) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startCameraSessionStream(session, nullptr, nullptr));
    SessionFailure failure{};
    EXPECT_FALSE(startCameraSessionStream(session, nullptr, &failure));
    EXPECT_EQ(failure.end, runEndStreamRunning);
    EXPECT_STREQ(failure.text, runEndRow(runEndStreamRunning)->text);
    CameraFrame frame{};
    GrabOutcome outcome{};
    capturedText.clear();
    EXPECT_FALSE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    EXPECT_EQ(outcome.end, grabSessionBusy);
    EXPECT_EQ(runEndOfOutcome(&outcome), runEndStreamRunning);
    EXPECT_EQ(capturedText, runEndRow(runEndStreamRunning)->text);
    EXPECT_EQ(outcome.buffer, nullptr);
    ASSERT_TRUE(stopCameraSessionStream(session, nullptr));
    ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    free(outcome.buffer);
}

// A camera gone mid-stream ends the thread: waits end at once, the frames already in the ring are
// still taken, and the end is said; the stop still stops the driver's stream.
TEST_F(SessionTest, CameraGoneEndsTheThreadAndTheRingKeepsItsFrames) {
    driverScript.onTake = nullptr;
    driverScript.takeFailsFrom = 2;
    driverScript.takeStatus = qerrUnplugged;
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startCameraSessionStream(session, nullptr, nullptr));
    EXPECT_EQ(waitForCameraSessionFrames(session, 5, 5000), 2u);
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.end, streamTakeFailed);
    EXPECT_EQ(state.status, qerrUnplugged);
    SessionFailure failure{};
    ASSERT_TRUE(sessionStreamEndFailure(&state, &failure));
    EXPECT_EQ(failure.end, runEndStreamFailed);
    EXPECT_STREQ(failure.text, "tavik_grab: The camera's stream ended after 2 frames: the camera is gone.\n");
    SessionFrame records[2];
    unsigned char pixels[8];
    EXPECT_EQ(takeCameraSessionFrames(session, 2, records, pixels), 2u);
    EXPECT_EQ(records[1].stamp.frameId, 2u);
    SessionFrame newest;
    EXPECT_FALSE(peekCameraSessionFrame(session, 2, 5000, &newest, pixels)) << "no frame will come: no wait";
    EXPECT_TRUE(stopCameraSessionStream(session, &state));
    EXPECT_EQ(state.end, streamTakeFailed);
    EXPECT_EQ(callsOf("streamStop"), 1u);
}

// Every way a start fails leaves the session as it was: no stream, the camera open, grabs working.
TEST_F(SessionTest, FailedStartLeavesTheSessionAsItWas) {
    driverScript.streamStartStatus = qerrBusy;
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    SessionFailure failure{};
    EXPECT_FALSE(startCameraSessionStream(session, nullptr, &failure));
    EXPECT_EQ(failure.end, runEndStreamFailed);
    EXPECT_EQ(failure.status, qerrBusy);
    EXPECT_STREQ(failure.text, "tavik_grab: Failed to start the camera's stream.\n");
    SessionStreamOptions tooMany{};
    tooMany.ringFrames = sessionRingMostFrames + 1;
    EXPECT_FALSE(startCameraSessionStream(session, &tooMany, &failure));
    EXPECT_EQ(failure.end, runEndBadArgument);
    EXPECT_EQ(waitForCameraSessionFrames(session, 1, 1000), 0u) << "no stream: no wait";
    CameraFrame frame{};
    GrabOutcome outcome{};
    ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    free(outcome.buffer);
}

// A grab on the session whose allocation fails calls fail with the camera open, and the next grab works.
TEST_F(SessionTest, FailedAllocationLeavesTheCameraOpen) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    refuseAllocation = true;
    CameraFrame frame{};
    GrabOutcome outcome{};
    capturedText.clear();
    EXPECT_FALSE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    EXPECT_EQ(outcome.failedStep, grabStepAllocation);
    EXPECT_EQ(capturedText, grabFailureMessage(grabStepAllocation));
    EXPECT_TRUE(driverRecord.cameraOpen);
    refuseAllocation = false;
    ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    free(outcome.buffer);
    EXPECT_EQ(callsOf("close"), 0u);
}

// Closing a session whose stream runs stops it first; closing every session closes them all.
TEST_F(SessionTest, CloseStopsARunningStreamFirst) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    framesAllowed = 3;
    ASSERT_TRUE(startCameraSessionStream(session, nullptr, nullptr));
    waitDelivered(session, 3);
    const uint32_t id = cameraSessionId(session);
    EXPECT_EQ(closeEveryCameraSession(), 1u);
    EXPECT_EQ(findCameraSession(id), nullptr);
    const Calls &calls = driverRecord.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "streamStop");
    EXPECT_EQ(calls.back(), "close");
    EXPECT_FALSE(driverRecord.cameraOpen);
}

// Settings through the session as a grab applies them, the refusal with the grab's text and the
// earlier ones kept; the features this driver lacks each answer "not supported", naming the function.
TEST_F(SessionTest, SettingsAppliedAndMissingFeatureFunctionsSaid) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    SessionFailure failure{};
    EXPECT_TRUE(setCameraSessionFeatures(session, "   ", &failure)) << "nothing to set";
    EXPECT_TRUE(driverRecord.settingsApplied.empty());
    EXPECT_TRUE(setCameraSessionFeatures(session, "Gain=2", &failure));
    EXPECT_EQ(failure.end, runEndCount);
    driverScript.settingsStatus = qerrInvalidValue;
    driverScript.settingsMessage = "Gian: no such feature; nearest: Gain";
    EXPECT_FALSE(setCameraSessionFeatures(session, "Gian=2", &failure));
    EXPECT_EQ(failure.end, runEndSettingsFailed);
    EXPECT_EQ(failure.status, qerrInvalidValue);
    EXPECT_STREQ(failure.text, "tavik_grab: Failed to apply camera settings: Gian: no such feature; nearest: Gain.\n");
    EXPECT_EQ(driverRecord.settingsApplied, (std::vector<std::string>{"Gain=2", "Gian=2"}));

    char value[sessionFeatureValueBytes];
    EXPECT_FALSE(getCameraSessionFeature(session, "Gain", value, sizeof value, &failure));
    EXPECT_EQ(failure.end, runEndFeatureNotSupported);
    EXPECT_STREQ(failure.text, "tavik_grab: The camera driver cannot read features: it has no TavikDriver_GetFeature.\n");
    TavikFeature features[4];
    uint32_t count = 9;
    EXPECT_FALSE(listCameraSessionFeatures(session, features, 4, &count, &failure));
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(failure.text,
                 "tavik_grab: The camera driver cannot list features: it has no TavikDriver_ListFeatures.\n");
    EXPECT_FALSE(executeCameraSessionFeature(session, nullptr, &failure));
    EXPECT_EQ(failure.end, runEndFeatureNotSupported);
    EXPECT_STREQ(failure.text,
                 "tavik_grab: The camera driver cannot execute features: it has no TavikDriver_ExecuteFeature.\n");
    EXPECT_TRUE(driverRecord.cameraOpen);
}

// A one-call grab beside an open session: the driver this process loaded is accepted even by a front
// end that refuses one found loaded, and the session's camera is in use to it.
TEST_F(SessionTest, OneCallGrabBesideASessionUsesTheLoadedDriverAndFindsTheCameraInUse) {
    CameraSession *session = open();
    ASSERT_NE(session, nullptr);
    driverScript.loadStatus = qerrDriverAlreadyLoaded;
    frontEnd.acceptLoadedDriver = false;
    capturedText.clear();
    CameraFrame frame{};
    GrabOutcome outcome{};
    EXPECT_FALSE(runGrabSequence(&frontEnd, nullptr, &frame, &outcome));
    EXPECT_EQ(outcome.end, grabCameraInUse);
    EXPECT_NE(capturedText.find("QCamDriver already loaded...\n"), std::string::npos);
    EXPECT_NE(capturedText.find("Camera seems to be in use."), std::string::npos);
    EXPECT_EQ(callsOf("open"), 1u);
    // A second session on the same camera: in use too.
    EXPECT_EQ(openCameraSession(&frontEnd, nullptr, &outcome), nullptr);
    EXPECT_EQ(outcome.end, grabCameraInUse);
    closeCameraSession(session, captureSink);
    // Without a session the front end's own rule holds again.
    EXPECT_FALSE(runGrabSequence(&frontEnd, nullptr, &frame, &outcome));
    EXPECT_EQ(outcome.failedStep, grabStepLoad);
}

// Each failing step of the open ends as runGrabSequence's does, and leaves no session and no camera open.
TEST_F(SessionTest, FailedOpenStepsEndAsTheGrabsDo) {
    struct Case {
        const char *name;
        std::function<void()> script;
        GrabEnd end;
        GrabStep step;
    };
    const Case cases[] = {
        {"load", [] { driverScript.loadStatus = qerrDriverConnection; }, grabEndedByFailure, grabStepLoad},
        {"open", [] { driverScript.openStatus = qerrAccessDenied; }, grabEndedByFailure, grabStepOpen},
        {"info", [] { driverScript.infoStatus = qerrNotSupported; }, grabEndedByFailure, grabStepInfo},
        {"settings", [] { driverScript.settingsStatus = qerrInvalidValue; }, grabEndedByFailure, grabStepSettings},
        {"no camera", [] { driverScript.cameraCount = 0; }, grabNoCamera, grabStepNone},
    };
    for (const Case &c : cases) {
        SetUp();
        c.script();
        GrabRequest request{};
        request.settings = "Gain=2";
        GrabOutcome outcome{};
        EXPECT_EQ(openCameraSession(&frontEnd, &request, &outcome), nullptr) << c.name;
        EXPECT_EQ(outcome.end, c.end) << c.name;
        EXPECT_EQ(outcome.failedStep, c.step) << c.name;
        EXPECT_FALSE(driverRecord.cameraOpen) << c.name;
        EXPECT_EQ(openCameraSessionCount(), 0u) << c.name;
    }
    SetUp();
    GrabRequest request{};
    request.choice = chooseUniqueId;
    request.uniqueId = 4242;
    GrabOutcome outcome{};
    EXPECT_EQ(openCameraSession(&frontEnd, &request, &outcome), nullptr);
    EXPECT_EQ(outcome.end, grabNoSuchCamera);
    EXPECT_EQ(capturedText.substr(capturedText.size() - 42), "tavik_grab: No camera with uniqueId 4242.\n");
}

}  // namespace
