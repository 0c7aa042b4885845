// The GenICam driver against a failing fake camera: lost stream packets, the camera stopped while open.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include <arv.h>

#include "genicam_settings.h"
#include "genicam_test_support.h"
#include "qcam_driver.h"

#ifndef TAVIK_FAKE_CAMERA_COMMAND
#error "TAVIK_FAKE_CAMERA_COMMAND starts and stops the fake camera"
#endif

using namespace genicam_test;

namespace {

// Run against a camera that loses 10 % of its stream packets (-r 100): a grab is a whole frame or
// qerrLostSync with Aravis' buffer status, never a frame with holes passed off as a success. Two grabs
// on each open, so that a grab after a lost frame, or after a whole one, shows the same.
TEST(GenicamDriverLossy, EveryGrabIsWholeOrLostSync) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8;timeout=1000");
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto start = std::chrono::steady_clock::now();
        QCam_Handle handle = openFirst();
        Grab grabs[] = {grabInto(handle, fakeWidth * fakeHeight), grabInto(handle, fakeWidth * fakeHeight)};
        EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
        double seconds = secondsSince(start);
        EXPECT_LT(seconds, 7.0);
        for (const Grab &grab : grabs) {
            printf("open %d: status %d, errorCode %d, frame %u\n", attempt, grab.status, grab.frame.errorCode,
                   grab.frame.frameNumber);
            if (grab.status == qerrSuccess) {
                EXPECT_EQ(grab.frame.errorCode, 0);
                EXPECT_EQ(patternMismatches(grab), 0);
            } else {
                EXPECT_EQ(grab.status, qerrLostSync);
                EXPECT_NE(grab.frame.errorCode, 0);
                EXPECT_EQ(grab.frame.width, fakeWidth);  // from the camera's region
                EXPECT_EQ(grab.frame.bits, 8);
            }
        }
        printf("open %d: two grabs and the close in %.2f s\n", attempt, seconds);
    }
}

// Run with the fake camera up; the case stops it between the open and the grab (no front end can).
TEST(GenicamDriverStopped, CameraStoppedBetweenOpenAndGrab) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    QCam_Handle handle = openFirst();
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);

    std::string command = std::string(TAVIK_FAKE_CAMERA_COMMAND) + " stop";
    ASSERT_EQ(system(command.c_str()), 0);

    auto start = std::chrono::steady_clock::now();
    Grab grab = grabInto(handle, imageSize);
    double grabSeconds = secondsSince(start);
    EXPECT_EQ(grab.status, qerrUnplugged);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    double closeSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    EXPECT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrDriverConnection);
    double openSeconds = secondsSince(start);
    printf("stopped camera: grab %.2f s, close %.2f s, next open %.2f s\n", grabSeconds, closeSeconds, openSeconds);
    EXPECT_LT(grabSeconds, 4.0);
    EXPECT_LT(closeSeconds, 7.0);
    EXPECT_LT(openSeconds, 4.0);
}

// The same after a whole frame, whose stream the driver keeps for the next grab: the close ends the
// stream too, and Aravis' end of a stream asks the camera twice more (about 5 s unanswered), so the
// close is held to 12 s here.
TEST(GenicamDriverStoppedAfterAFrame, CameraStoppedBetweenTwoGrabs) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    QCam_Handle handle = openFirst();
    Grab first = grabInto(handle, fakeWidth * fakeHeight);
    ASSERT_EQ(first.status, qerrSuccess);

    std::string command = std::string(TAVIK_FAKE_CAMERA_COMMAND) + " stop";
    ASSERT_EQ(system(command.c_str()), 0);

    auto start = std::chrono::steady_clock::now();
    Grab second = grabInto(handle, fakeWidth * fakeHeight);
    double grabSeconds = secondsSince(start);
    EXPECT_EQ(second.status, qerrUnplugged);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    double closeSeconds = secondsSince(start);
    printf("stopped camera after a frame: grab %.2f s, close %.2f s\n", grabSeconds, closeSeconds);
    EXPECT_LT(grabSeconds, 4.0);
    EXPECT_LT(closeSeconds, 12.0);
}

// The fake camera stopped from another thread after this long, as a camera unplugged mid-grab.
std::thread stopCameraAfter(double seconds) {
    return std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::string command = std::string(TAVIK_FAKE_CAMERA_COMMAND) + " stop";
        if (system(command.c_str()) != 0) {
            fprintf(stderr, "the fake camera did not stop\n");
        }
    });
}

// A series of 60 with the camera gone after about 1 s: good frames, then qerrUnplugged for every
// later one, each at once; the close gives back everything the open took. Times are printed only.
TEST(GenicamKilled, DuringASeries) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    Held before = heldNow();
    QCam_Handle handle = openFirst();
    auto start = std::chrono::steady_clock::now();
    std::thread stopper = stopCameraAfter(1.0);
    std::vector<QCam_Err> statuses;
    std::vector<double> ends;
    for (int k = 0; k < 60; ++k) {
        statuses.push_back(grabInto(handle, fakeWidth * fakeHeight).status);
        ends.push_back(secondsSince(start));
    }
    stopper.join();
    auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    double closeSeconds = secondsSince(closing);
    size_t good = 0;
    while (good < statuses.size() && statuses[good] == qerrSuccess) {
        ++good;
    }
    EXPECT_GE(good, 1u);
    ASSERT_LT(good, statuses.size()) << "the camera never went away";
    for (size_t k = good; k < statuses.size(); ++k) {
        EXPECT_EQ(statuses[k], qerrUnplugged) << "frame " << k;
    }
    EXPECT_EQ(heldNow(), before);
    printf("series of 60, stopped at 1 s: %zu good; the first failed grab ended at %.2f s, the last at %.2f s; "
           "close %.2f s\n", good, ends[good], ends.back(), closeSeconds);
}

// The camera in software-trigger mode (set through a connection of the test's own before the load)
// sends nothing until triggered: the grab is still waiting when the camera goes away.
TEST(GenicamKilled, DuringOneGrab) {
    {
        ArvDevice *device = connectToFakeCamera();
        ASSERT_NE(device, nullptr);
        GError *error = nullptr;
        arv_device_set_string_feature_value(device, "TriggerSelector", "FrameStart", nullptr);
        arv_device_set_string_feature_value(device, "TriggerSource", "Software", &error);
        if (error == nullptr) {
            arv_device_set_string_feature_value(device, "TriggerMode", "On", &error);
        }
        g_object_unref(device);
        ASSERT_EQ(error, nullptr) << error->message;
    }
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8;timeout=5000");
    Held before = heldNow();
    QCam_Handle handle = openFirst();
    std::thread stopper = stopCameraAfter(1.0);
    auto start = std::chrono::steady_clock::now();
    Grab grab = grabInto(handle, fakeWidth * fakeHeight);
    double grabSeconds = secondsSince(start);
    stopper.join();
    EXPECT_EQ(grab.status, qerrUnplugged);
    EXPECT_EQ(grab.frame.errorCode, -1);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(grabInto(handle, fakeWidth * fakeHeight).status, qerrUnplugged);
    uint32_t imageSize = 0;
    EXPECT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrUnplugged);
    double laterSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    double closeSeconds = secondsSince(start);
    EXPECT_EQ(heldNow(), before);
    printf("one grab (timeout 5 s), camera stopped at 1 s: the grab %.2f s, the next grab and info %.3f s, "
           "close %.2f s\n", grabSeconds, laterSeconds, closeSeconds);
}

}  // namespace
