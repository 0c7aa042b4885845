// The camera session on a driver of the six operations (the scripted driver without its stream): the
// background stream's thread grabs one acquisition per frame into the ring.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "camera_session.h"
#include "capture_sink.h"
#include "scripted_driver.h"

namespace {

void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failKeeping(void *, const char *message) {
    captureSink("%s", message);
}

// Frames of 4 bytes, each the low byte of its grab's frame number, a millisecond a grab.
TEST(SessionWithoutStream, TheThreadGrabsEachFrameInOrder) {
    resetScriptedDriver();
    driverScript.imageSize = 4;
    uint16_t grabs = 0;
    driverScript.onGrab = [&grabs](CameraFrame *f) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f->frameNumber = ++grabs;
        std::memset(f->pBuffer, static_cast<unsigned char>(f->frameNumber), 4);
    };
    GrabFrontEnd frontEnd{};
    frontEnd.sink = captureSink;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = failKeeping;
    CameraSession *session = openCameraSession(&frontEnd, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    SessionStreamOptions options{};
    options.ringFrames = 64;
    ASSERT_TRUE(startCameraSessionStream(session, &options, nullptr));
    ASSERT_EQ(waitForCameraSessionFrames(session, 3, 5000), 3u);
    SessionFrame records[3];
    unsigned char pixels[12];
    ASSERT_EQ(takeCameraSessionFrames(session, 3, records, pixels), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(records[k].sequence, k + 1);
        EXPECT_EQ(records[k].frame.frameNumber, k + 1);
        EXPECT_EQ(pixels[4 * k], k + 1);
        EXPECT_EQ(records[k].stamp.frameId, 0u) << "one acquisition per frame: no stream's stamp";
    }
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    EXPECT_TRUE(state.running);
    EXPECT_FALSE(state.streamed);
    ASSERT_TRUE(stopCameraSessionStream(session, &state));
    EXPECT_EQ(state.end, streamRanToEnd);
    // The camera free for a grab again after the stop.
    CameraFrame frame{};
    GrabOutcome outcome{};
    ASSERT_TRUE(grabOnCameraSession(session, &frontEnd, nullptr, &frame, &outcome));
    free(outcome.buffer);
    EXPECT_EQ(closeCameraSession(session, captureSink), 0);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

}  // namespace
