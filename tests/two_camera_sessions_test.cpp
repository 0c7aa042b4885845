// Two cameras of the simulated driver, each a session streaming at its own rate at once: each session
// counts its own camera's lost frames and its own ring's drops, never the other's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "camera_session.h"
#include "capture_sink.h"
#include "qcam_sim_control.h"

namespace {

// Every 4th frame of each camera's stream lost on the way; frames of 64 x 8 pixels of 8 bits, byte 8
// of the first row (right of the square) the list position of the camera that drew it.
constexpr char simSettings[] = "cameras=2;width=64;height=8;bits=8;drop=every:4";
constexpr uint32_t imageBytes = 64 * 8;
constexpr uint32_t positionByte = 8;

void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failKeeping(void *, const char *message) {
    captureSink("%s", message);
}

CameraSession *openAt(const GrabFrontEnd *frontEnd, uint32_t position, const char *settings) {
    GrabRequest request{};
    request.choice = chooseListPosition;
    request.cameraPosition = position;
    request.settings = settings;
    GrabOutcome outcome{};
    CameraSession *session = openCameraSession(frontEnd, &request, &outcome);
    EXPECT_NE(session, nullptr) << capturedText;
    return session;
}

struct TakenCounts {
    uint64_t frames = 0;
    uint64_t lostBefore = 0;  // the taken frames' lostBefore summed
    uint64_t lastId = 0;
    uint64_t otherCameras = 0;
};

void takeAll(CameraSession *session, uint32_t position, TakenCounts *counts) {
    std::vector<unsigned char> pixels(imageBytes);
    SessionFrame record{};
    while (takeCameraSessionFrames(session, 1, &record, pixels.data()) == 1) {
        ++counts->frames;
        counts->lostBefore += record.stamp.lostBefore;
        EXPECT_GT(record.stamp.frameId, counts->lastId);
        counts->lastId = record.stamp.frameId;
        counts->otherCameras += pixels[positionByte] != position ? 1 : 0;
    }
}

TEST(TwoCameraSessions, EachCountsItsOwnCamerasLostFramesAndItsOwnRingsDrops) {
    setenv("QCAM_SIM", simSettings, 1);
    GrabFrontEnd frontEnd{};
    frontEnd.sink = captureSink;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = failKeeping;
    frontEnd.acceptLoadedDriver = true;
    // The first camera at 80 frames a second, its ring taken as it fills; the second at 20, its ring
    // of 4 left alone until the end, so that it drops what it cannot hold.
    CameraSession *fast = openAt(&frontEnd, 0, "AcquisitionFrameRate=80");
    CameraSession *slow = openAt(&frontEnd, 1, "AcquisitionFrameRate=20");
    ASSERT_TRUE(fast != nullptr && slow != nullptr);
    SessionStreamOptions fastRing{};
    fastRing.ringFrames = sessionRingMostFrames;
    SessionStreamOptions slowRing{};
    slowRing.ringFrames = 4;
    SessionFailure failure{};
    ASSERT_TRUE(startCameraSessionStream(fast, &fastRing, &failure)) << failure.text;
    ASSERT_TRUE(startCameraSessionStream(slow, &slowRing, &failure)) << failure.text;
    TakenCounts fastTaken;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
        waitForCameraSessionFrames(fast, 1, 50);
        takeAll(fast, 0, &fastTaken);
    }
    SessionStreamState fastState{};
    SessionStreamState slowState{};
    cameraSessionStreamState(slow, &slowState);
    TakenCounts slowTaken;
    takeAll(slow, 1, &slowTaken);
    ASSERT_TRUE(stopCameraSessionStream(fast, &fastState));
    ASSERT_TRUE(stopCameraSessionStream(slow, nullptr));

    EXPECT_EQ(fastTaken.otherCameras + slowTaken.otherCameras, 0u) << "frames of the other camera";
    // The first: every frame reached it, so its lost frames are the gaps in its own ids, a quarter of them.
    ASSERT_GE(fastTaken.frames, 50u) << "delivered " << fastState.delivered << ", lost by the camera " << fastState.lostByCamera << "; slow: " << slowState.delivered << ", " << slowState.lostByCamera << ", dropped " << slowState.droppedByRing;
    EXPECT_EQ(fastTaken.lostBefore, fastTaken.lastId - fastTaken.frames);
    EXPECT_EQ(fastTaken.lostBefore, fastTaken.lastId / 4);
    EXPECT_EQ(fastState.droppedByRing, 0u);
    EXPECT_GE(fastState.lostByCamera, fastTaken.lostBefore);
    // The second: its camera's own quarter, counted apart from what its full ring dropped, and the
    // frames taken at the end saying both since the start.
    EXPECT_EQ(slowTaken.frames, 4u);
    EXPECT_GT(slowState.droppedByRing, 5u);
    uint64_t slowSent = slowState.delivered + slowState.lostByCamera;
    EXPECT_NEAR(static_cast<double>(slowState.lostByCamera), static_cast<double>(slowSent) / 4, 1.0);
    EXPECT_LT(slowState.lostByCamera * 2, fastState.lostByCamera) << "the faster camera loses more";
    EXPECT_EQ(slowTaken.lostBefore, slowTaken.lastId - slowTaken.frames);

    EXPECT_EQ(closeCameraSession(fast, captureSink), 0);
    EXPECT_EQ(closeCameraSession(slow, captureSink), 0);
    EXPECT_EQ(QCamSim_CallCount("open"), QCamSim_CallCount("close"));
    EXPECT_EQ(QCamSim_CallCount("start"), QCamSim_CallCount("stop"));
}

// A camera at 400 frames a second beside one at 100, both streaming for a second: waiting for its next
// frame, neither camera's take keeps the driver from the other, so that the fast one takes its frames
// at its own rate and loses none to the slow one's waits. The bounds leave room for a busy machine.
TEST(TwoCameraSessions, AFastCameraBesideASlowOneTakesEveryFrameAtItsOwnRate) {
    // Without drops; the driver another test loaded takes the settings anew.
    constexpr char settings[] = "cameras=2;width=64;height=8;bits=8";
    setenv("QCAM_SIM", settings, 1);
    QCamSim_Configure(settings);
    GrabFrontEnd frontEnd{};
    frontEnd.sink = captureSink;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = failKeeping;
    frontEnd.acceptLoadedDriver = true;
    CameraSession *fast = openAt(&frontEnd, 0, "AcquisitionFrameRate=400");
    CameraSession *slow = openAt(&frontEnd, 1, "AcquisitionFrameRate=100");
    ASSERT_TRUE(fast != nullptr && slow != nullptr);
    SessionStreamOptions ring{};
    ring.ringFrames = sessionRingMostFrames;
    SessionFailure failure{};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(startCameraSessionStream(fast, &ring, &failure)) << failure.text;
    ASSERT_TRUE(startCameraSessionStream(slow, &ring, &failure)) << failure.text;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    SessionStreamState fastState{};
    SessionStreamState slowState{};
    ASSERT_TRUE(stopCameraSessionStream(fast, &fastState));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(stopCameraSessionStream(slow, &slowState));
    printf("%.2f s: the camera at 400/s delivered %llu (%.0f/s), lost %llu; the one at 100/s delivered %llu, lost %llu\n",
           seconds, static_cast<unsigned long long>(fastState.delivered), fastState.delivered / seconds,
           static_cast<unsigned long long>(fastState.lostByCamera),
           static_cast<unsigned long long>(slowState.delivered), static_cast<unsigned long long>(slowState.lostByCamera));

    EXPECT_EQ(fastState.end, streamRanToEnd);
    EXPECT_EQ(slowState.end, streamRanToEnd);
    const double fastExpected = 400 * seconds;
    EXPECT_GE(static_cast<double>(fastState.delivered), 0.9 * fastExpected);
    EXPECT_LE(static_cast<double>(fastState.lostByCamera), 0.05 * fastExpected);
    EXPECT_GE(static_cast<double>(slowState.delivered), 0.9 * 100 * seconds);
    EXPECT_LE(static_cast<double>(slowState.lostByCamera), 0.05 * 100 * seconds);
    EXPECT_EQ(fastState.droppedByRing + slowState.droppedByRing, 0u);

    EXPECT_EQ(closeCameraSession(fast, captureSink), 0);
    EXPECT_EQ(closeCameraSession(slow, captureSink), 0);
    EXPECT_EQ(QCamSim_CallCount("open"), QCamSim_CallCount("close"));
}

}  // namespace
