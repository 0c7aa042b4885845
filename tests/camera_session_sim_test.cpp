// The camera session on the simulated driver, linked as the front ends link it: two cameras streaming at
// once, features read, set, listed and the software trigger, a one-call grab beside a streaming session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera_session.h"
#include "capture_sink.h"
#include "qcam_sim_control.h"

namespace {

// Frames of 64 x 8 pixels of 8 bits: byte 8 of the first row (right of the 8-pixel square) is the
// position in the list of the camera that drew it.
constexpr char simSettings[] = "cameras=2;width=64;height=8;bits=8";
constexpr uint32_t imageBytes = 64 * 8;
constexpr uint32_t positionByte = 8;

void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failKeeping(void *, const char *message) {
    captureSink("%s", message);
}

class SimSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QCAM_SIM", simSettings, 1);
        capturedText.clear();
        frontEnd.sink = captureSink;
        frontEnd.allocZeroed = allocZeroed;
        frontEnd.fail = failKeeping;
        frontEnd.acceptLoadedDriver = true;
        // Loaded by the first open of the program; from then on the settings are made afresh here,
        // and the calls counted from here.
        if (QCamSim_Configure(simSettings) == qerrDriverNotLoaded) {
            CameraSession *first = openAt(0);
            closeCameraSession(first, captureSink);
            ASSERT_EQ(QCamSim_Configure(simSettings), 0);
        }
    }
    void TearDown() override {
        closeEveryCameraSession();
        EXPECT_EQ(QCamSim_CallCount("open"), QCamSim_CallCount("close")) << "every open closed";
    }

    CameraSession *openAt(uint32_t position, const char *settings = nullptr) {
        GrabRequest request{};
        request.choice = chooseListPosition;
        request.cameraPosition = position;
        request.settings = settings;
        GrabOutcome outcome{};
        CameraSession *session = openCameraSession(&frontEnd, &request, &outcome);
        EXPECT_NE(session, nullptr) << capturedText;
        EXPECT_EQ(cameraSessionImageSize(session), imageBytes);
        return session;
    }

    // Takes count frames (each wait at most 5 s), checking that each is its camera's and that their
    // sequences and frame ids only grow.
    static void takeFramesOf(CameraSession *session, uint32_t position, uint32_t count) {
        std::vector<unsigned char> pixels(imageBytes);
        uint64_t lastSequence = 0;
        uint64_t lastId = 0;
        for (uint32_t k = 0; k < count; ++k) {
            ASSERT_GE(waitForCameraSessionFrames(session, 1, 5000), 1u);
            SessionFrame record{};
            ASSERT_EQ(takeCameraSessionFrames(session, 1, &record, pixels.data()), 1u);
            EXPECT_EQ(record.status, 0);
            EXPECT_EQ(pixels[positionByte], position) << "frame " << k << " is another camera's";
            EXPECT_GT(record.sequence, lastSequence);
            EXPECT_GT(record.stamp.frameId, lastId);
            lastSequence = record.sequence;
            lastId = record.stamp.frameId;
        }
    }

    GrabFrontEnd frontEnd{};
};

// Two cameras, each a session streaming at its own rate: every frame taken is its own camera's,
// each counts its own frames, and a camera a session holds is in use to a second open.
TEST_F(SimSessionTest, TwoSessionsStreamAtOnceAndNeverMixTheirFrames) {
    CameraSession *first = openAt(0, "AcquisitionFrameRate=400");
    CameraSession *second = openAt(1, "AcquisitionFrameRate=250");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(openCameraSessionCount(), 2u);
    GrabOutcome outcome{};
    capturedText.clear();
    EXPECT_EQ(openCameraSession(&frontEnd, nullptr, &outcome), nullptr);
    EXPECT_EQ(outcome.end, grabCameraInUse);
    SessionStreamOptions options{};
    options.ringFrames = 64;
    ASSERT_TRUE(startCameraSessionStream(first, &options, nullptr));
    ASSERT_TRUE(startCameraSessionStream(second, &options, nullptr));
    std::thread other([second] { takeFramesOf(second, 1, 40); });
    takeFramesOf(first, 0, 40);
    other.join();
    SessionStreamState firstState{};
    SessionStreamState secondState{};
    ASSERT_TRUE(stopCameraSessionStream(first, &firstState));
    ASSERT_TRUE(stopCameraSessionStream(second, &secondState));
    EXPECT_GE(firstState.delivered, 40u);
    EXPECT_GE(secondState.delivered, 40u);
    EXPECT_EQ(firstState.end, streamRanToEnd);
    EXPECT_EQ(secondState.end, streamRanToEnd);
    EXPECT_EQ(QCamSim_CallCount("start"), 2u);
    EXPECT_EQ(QCamSim_CallCount("stop"), 2u);
}

// Features through the session: set, read back in the settings' form, listed; a name the camera
// lacks names the nearest; with TriggerMode=On no frame comes until the software trigger sends one.
TEST_F(SimSessionTest, FeaturesAndTheSoftwareTrigger) {
    CameraSession *session = openAt(0);
    ASSERT_NE(session, nullptr);
    SessionFailure failure{};
    ASSERT_TRUE(setCameraSessionFeatures(session, "ExposureTime=2.5E3 Gain=3", &failure)) << failure.text;
    char value[sessionFeatureValueBytes];
    ASSERT_TRUE(getCameraSessionFeature(session, "ExposureTime", value, sizeof value, &failure)) << failure.text;
    EXPECT_STREQ(value, "2500");
    EXPECT_FALSE(getCameraSessionFeature(session, "Gian", value, sizeof value, &failure));
    EXPECT_EQ(failure.end, runEndFeatureFailed);
    EXPECT_EQ(failure.status, qerrInvalidValue);
    EXPECT_STREQ(failure.text, "tavik_grab: Failed to read camera feature: Gian: no such feature; nearest: Gain.\n");
    TavikFeature features[8];
    uint32_t count = 0;
    ASSERT_TRUE(listCameraSessionFeatures(session, features, 8, &count, &failure));
    ASSERT_EQ(count, 5u);
    EXPECT_STREQ(features[0].name, "ExposureTime");
    EXPECT_EQ(features[0].hasRange, 1);
    EXPECT_STREQ(features[4].name, "TriggerSoftware");
    EXPECT_EQ(features[4].type, tavikFeatureCommand);
    EXPECT_FALSE(executeCameraSessionFeature(session, nullptr, &failure)) << "TriggerMode is Off";
    EXPECT_EQ(failure.end, runEndFeatureFailed);
    EXPECT_NE(std::string(failure.text).find("set TriggerMode=On first"), std::string::npos) << failure.text;

    ASSERT_TRUE(setCameraSessionFeatures(session, "TriggerMode=On", &failure));
    ASSERT_TRUE(startCameraSessionStream(session, nullptr, nullptr));
    std::vector<unsigned char> pixels(imageBytes);
    SessionFrame record{};
    EXPECT_FALSE(peekCameraSessionFrame(session, 0, 100, &record, pixels.data())) << "no trigger, no frame";
    ASSERT_TRUE(executeCameraSessionFeature(session, "TriggerSoftware", &failure)) << failure.text;
    ASSERT_TRUE(peekCameraSessionFrame(session, 0, 2000, &record, pixels.data()));
    EXPECT_EQ(record.sequence, 1u);
    EXPECT_EQ(waitForCameraSessionFrames(session, 2, 100), 1u) << "one trigger, one frame";
    ASSERT_TRUE(stopCameraSessionStream(session, nullptr));
}

// A one-call grab of the other camera while a session streams: its frames come, the session's
// stream goes on, and the session's camera is in use to a one-call grab.
TEST_F(SimSessionTest, OneCallGrabBesideAStreamingSession) {
    CameraSession *session = openAt(0, "AcquisitionFrameRate=200");
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startCameraSessionStream(session, nullptr, nullptr));
    GrabRequest request{};
    request.choice = chooseListPosition;
    request.cameraPosition = 1;
    request.frameCount = 3;
    CameraFrame frames[3] = {};
    GrabOutcome outcome{};
    ASSERT_TRUE(runGrabSequence(&frontEnd, &request, frames, &outcome)) << capturedText;
    EXPECT_EQ(outcome.failedGrabs, 0u);
    for (const CameraFrame &frame : frames) {
        EXPECT_EQ(static_cast<const unsigned char *>(frame.pBuffer)[positionByte], 1);
    }
    free(outcome.buffer);
    request.cameraPosition = 0;
    EXPECT_FALSE(runGrabSequence(&frontEnd, &request, frames, &outcome));
    EXPECT_EQ(outcome.end, grabCameraInUse);
    SessionStreamState before{};
    cameraSessionStreamState(session, &before);
    // The ring may already hold every frame delivered so far: one more than it held is a new delivery.
    takeFramesOf(session, 0, before.inRing + 1);
    SessionStreamState after{};
    cameraSessionStreamState(session, &after);
    EXPECT_TRUE(after.running);
    EXPECT_GT(after.delivered, before.delivered);
}

}  // namespace
