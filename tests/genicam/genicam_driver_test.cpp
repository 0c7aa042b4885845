// The GenICam driver itself against Aravis' fake GigE Vision camera on 127.0.0.1, one process per case.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <arv.h>

#include "genicam_settings.h"
#include "genicam_tables.h"
#include "genicam_test_support.h"
#include "qcam_driver.h"

using namespace genicam_test;

namespace {

TEST(GenicamDriver, GrabsTheFakeCamerasPatternTwiceInARow) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    EXPECT_EQ(QCam_LoadDriver(), qerrDriverAlreadyLoaded);
    QCam_Handle handle = openFirst();
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);
    EXPECT_EQ(imageSize, uint32_t{fakeWidth * fakeHeight});
    EXPECT_EQ(QCam_GetInfo(handle, 11, &imageSize), qerrNotSupported);

    Grab first = grabInto(handle, imageSize);
    ASSERT_EQ(first.status, qerrSuccess);
    EXPECT_EQ(first.frame.width, fakeWidth);
    EXPECT_EQ(first.frame.height, fakeHeight);
    EXPECT_EQ(first.frame.size, fakeWidth * fakeHeight);
    EXPECT_EQ(first.frame.bits, 8);
    EXPECT_EQ(first.frame.format, 0x01080001);
    EXPECT_EQ(first.frame.errorCode, 0);
    EXPECT_EQ(first.frame.bayerPattern, 0);
    EXPECT_NE(first.frame.timeStamp, -7);
    EXPECT_NE(first.frame.frameNumber, 0);
    EXPECT_EQ(patternMismatches(first), 0);

    Grab second = grabInto(handle, imageSize);
    ASSERT_EQ(second.status, qerrSuccess);
    EXPECT_EQ(second.frame.frameNumber, nextFrameNumber(first.frame.frameNumber));
    EXPECT_EQ(patternMismatches(second), 0);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrInvalidValue);
}

TEST(GenicamDriver, Mono16ThroughThePixelFormatSetting) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono16");
    QCam_Handle handle = openFirst();
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);
    EXPECT_EQ(imageSize, uint32_t{fakeWidth * fakeHeight * 2});
    Grab grab = grabInto(handle, imageSize);
    ASSERT_EQ(grab.status, qerrSuccess);
    EXPECT_EQ(grab.frame.bits, 16);
    EXPECT_EQ(grab.frame.format, 0x01100007);
    EXPECT_EQ(grab.frame.size, fakeWidth * fakeHeight);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

// A buffer one byte short, and a format outside the table: refused before a pixel is written.
TEST(GenicamDriver, RefusedGrabsWriteNothing) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    QCam_Handle handle = openFirst();
    Grab small = grabInto(handle, fakeWidth * fakeHeight - 1);
    EXPECT_EQ(small.status, qerrBufferTooSmall);
    EXPECT_EQ(std::vector<uint8_t>(small.pixels.size(), 0xa5), small.pixels);
    CameraFrame noBuffer{};
    noBuffer.bufferSize = fakeWidth * fakeHeight;
    EXPECT_EQ(QCam_GrabFrame(handle, &noBuffer), qerrInvalidValue);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

TEST(GenicamDriver, FormatTheTableLacksIsRefusedAtTheGrab) {
    loadWith(std::string(fakeCamera) + ";pixelformat=RGB8");
    QCam_Handle handle = openFirst();
    Grab grab = grabInto(handle, fakeWidth * fakeHeight * 3);
    EXPECT_EQ(grab.status, qerrNotSupported);
    EXPECT_EQ(std::vector<uint8_t>(grab.pixels.size(), 0xa5), grab.pixels);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

TEST(GenicamDriver, FormatTheCameraLacksIsRefusedAtTheOpen) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono12");
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    QCam_Handle handle = 0;
    EXPECT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrNotSupported);
    EXPECT_EQ(QCam_OpenCamera(99, &handle), qerrInvalidCameraId);
    // Refused, the camera is not left open.
    count = qcamListCapacity;
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    EXPECT_EQ(list[0].isOpen, 0);
}

// The addressed camera first (answering or not, one entry however often it is named), then what the
// in-process fake interface discovers; ids stay the same from one listing to the next.
TEST(GenicamDriver, ListsTheAddressedCameraAndTheDiscoveredOnes) {
    loadWith("interfaces=Fake;address=127.0.0.1;address=127.0.0.1;address=127.0.0.2");
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0].cameraType, genicamCameraTypeGigEVision);
    EXPECT_EQ(list[1].cameraType, genicamCameraTypeGigEVision);
    EXPECT_EQ(list[2].cameraType, genicamCameraTypeFake);
    EXPECT_NE(list[0].cameraId, list[1].cameraId);
    EXPECT_NE(list[1].cameraId, list[2].cameraId);
    EXPECT_NE(list[0].uniqueId, list[1].uniqueId);

    QCam_Handle handle = 0;
    ASSERT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrSuccess);
    QCam_Handle second = 0;
    EXPECT_EQ(QCam_OpenCamera(list[0].cameraId, &second), qerrBusy) << "open in this process already";
    CameraListEntry again[qcamListCapacity] = {};
    count = 2;  // a shorter list gets the first entries, and the count says how many
    ASSERT_EQ(QCam_ListCameras(again, &count), qerrSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(again[0].cameraId, list[0].cameraId);
    EXPECT_EQ(again[0].uniqueId, list[0].uniqueId);
    EXPECT_NE(again[0].isOpen, 0);
    EXPECT_EQ(again[1].isOpen, 0);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);

    // The discovered camera opens and grabs through its own device id.
    ASSERT_EQ(QCam_OpenCamera(list[2].cameraId, &handle), qerrSuccess);
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);
    Grab grab = grabInto(handle, imageSize);
    EXPECT_EQ(grab.status, qerrSuccess);
    EXPECT_GT(grab.frame.width, 0);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

// The camera's own settings, read (and first set, when given) through a connection of the test's own.
struct CameraSettings {
    std::string acquisitionMode;
    std::string pixelFormat;
};

CameraSettings cameraSettings(const CameraSettings *set = nullptr) {
    CameraSettings settings;
    ArvDevice *device = connectToFakeCamera();
    if (device == nullptr) {
        return settings;
    }
    GError *error = nullptr;
    if (set != nullptr) {
        arv_device_set_string_feature_value(device, "PixelFormat", set->pixelFormat.c_str(), &error);
        if (error == nullptr) {
            arv_device_set_string_feature_value(device, "AcquisitionMode", set->acquisitionMode.c_str(), &error);
        }
        if (error != nullptr) {
            ADD_FAILURE() << "the test cannot set the fake camera: " << error->message;
            g_clear_error(&error);
        }
    }
    const char *mode = arv_device_get_string_feature_value(device, "AcquisitionMode", nullptr);
    const char *format = arv_device_get_string_feature_value(device, "PixelFormat", nullptr);
    settings.acquisitionMode = mode ? mode : "(unread)";
    settings.pixelFormat = format ? format : "(unread)";
    g_object_unref(device);
    return settings;
}

// With no pixel format named, the grab leaves the camera as it found it: its format (not the fake
// camera's first, Mono8) and its continuous mode, which the grab switches for one frame. Both are
// set here first, since the fake camera keeps what an earlier program left (Aravis' own
// arv_camera_acquisition leaves it in single-frame mode).
TEST(GenicamDriver, LeavesTheCamerasSettingsAsTheyWere) {
    const CameraSettings wanted{"Continuous", "Mono16"};
    CameraSettings before = cameraSettings(&wanted);
    ASSERT_EQ(before.pixelFormat, wanted.pixelFormat);
    ASSERT_EQ(before.acquisitionMode, wanted.acquisitionMode);
    loadWith(fakeCamera);
    QCam_Handle handle = openFirst();
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);
    Grab grab = grabInto(handle, imageSize);
    EXPECT_EQ(grab.status, qerrSuccess);
    EXPECT_EQ(grab.frame.bits, 16);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    CameraSettings after = cameraSettings();
    EXPECT_EQ(after.acquisitionMode, before.acquisitionMode);
    EXPECT_EQ(after.pixelFormat, before.pixelFormat);
}

#ifdef TAVIK_HOLD_FAKE_CAMERA
// Another process holds the camera's control: the listing says it is in use (asking the camera with a
// request of its own, without taking control) and the open is refused as access denied, at once;
// once the other process lets go, the camera is free and opens.
TEST(GenicamDriver, CameraHeldElsewhereIsListedInUse) {
    loadWith(fakeCamera);
    char said[] = "/tmp/genicam_hold_XXXXXX";
    int saidFd = mkstemp(said);
    ASSERT_GE(saidFd, 0);
    close(saidFd);
    std::string command = std::string(TAVIK_HOLD_FAKE_CAMERA) + " 127.0.0.1 >" + said;
    FILE *holder = popen(command.c_str(), "w");  // its input: the holder lets go when it ends
    ASSERT_NE(holder, nullptr);
    std::string output;
    for (int wait = 0; wait < 100 && output.find("held") == std::string::npos; ++wait) {
        usleep(50000);
        std::ifstream file(said);
        std::stringstream text;
        text << file.rdbuf();
        output = text.str();
    }
    EXPECT_NE(output.find("held"), std::string::npos) << "the holder did not take the camera";
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    double listSeconds = secondsSince(start);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].isOpen, 1);
    QCam_Handle handle = 0;
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrAccessDenied);
    double openSeconds = secondsSince(start);
    printf("camera held elsewhere: list %.3f s, refused open %.3f s\n", listSeconds, openSeconds);
    EXPECT_EQ(pclose(holder), 0);
    unlink(said);
    count = qcamListCapacity;
    ASSERT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    EXPECT_EQ(list[0].isOpen, 0);
    ASSERT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrSuccess);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}
#endif

}  // namespace
