// What the GenICam driver's tests share: loading with settings, opening, grabbing, the fake camera's pattern.
#ifndef TAVIK_TESTS_GENICAM_TEST_SUPPORT_H
#define TAVIK_TESTS_GENICAM_TEST_SUPPORT_H
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include <arv.h>

#include "genicam_settings.h"
#include "qcam_driver.h"

namespace genicam_test {

enum {
    fakeWidth = 512,
    fakeHeight = 512
};

constexpr const char *fakeCamera = "interfaces=none;address=127.0.0.1";

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Loads the driver with these settings; every case is a process of its own, so this is the first load.
inline void loadWith(const std::string &settings) {
    setenv("QCAM_GENICAM", settings.c_str(), 1);
    ASSERT_EQ(QCam_LoadDriver(), qerrSuccess);
}

inline QCam_Handle openFirst(uint32_t *listed = nullptr) {
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    EXPECT_EQ(QCam_ListCameras(list, &count), qerrSuccess);
    EXPECT_GE(count, 1u);
    if (listed != nullptr) {
        *listed = count;
    }
    QCam_Handle handle = 0;
    EXPECT_EQ(QCam_OpenCamera(list[0].cameraId, &handle), qerrSuccess);
    return handle;
}

// A connection of the test's own to the fake camera, to read or set it beside the driver; null, with
// a failure added, when the camera cannot be reached.
inline ArvDevice *connectToFakeCamera() {
    GInetAddress *address = g_inet_address_new_from_string("127.0.0.1");
    GError *error = nullptr;
    ArvDevice *device = arv_gv_device_new(address, address, &error);
    g_object_unref(address);
    if (device == nullptr) {
        ADD_FAILURE() << "the test cannot reach the fake camera: " << error->message;
        g_clear_error(&error);
    }
    return device;
}

struct Grab {
    QCam_Err status;
    CameraFrame frame;
    std::vector<uint8_t> pixels;
};

inline Grab grabInto(QCam_Handle handle, uint32_t bufferSize) {
    Grab grab{};
    // Every field the driver writes starts as junk, so that one it leaves shows.
    grab.frame.format = grab.frame.width = grab.frame.height = grab.frame.size = -7;
    grab.frame.bayerPattern = grab.frame.errorCode = grab.frame.timeStamp = -7;
    grab.frame.bits = grab.frame.frameNumber = 0xdead;
    grab.pixels.assign(bufferSize, 0xa5);
    grab.frame.pBuffer = grab.pixels.data();
    grab.frame.bufferSize = bufferSize;
    grab.status = QCam_GrabFrame(handle, &grab.frame);
    return grab;
}

// The fake camera's Mono8 frame: pixel (x, y) = (x + y + frame id) mod 255.
inline int patternMismatches(const Grab &grab) {
    int mismatches = 0;
    for (int y = 0; y < fakeHeight; ++y) {
        for (int x = 0; x < fakeWidth; ++x) {
            mismatches += grab.pixels[y * fakeWidth + x] != (x + y + grab.frame.frameNumber) % 255;
        }
    }
    return mismatches;
}

// What the process holds of the system: its open files (sockets included) and its threads. A camera's
// connection, its heartbeat and its stream each hold some; a close that released them gives them back.
struct Held {
    int files;
    int threads;
    bool operator==(const Held &other) const { return files == other.files && threads == other.threads; }
};

inline int entriesOf(const char *folder) {
    int count = 0;
    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

inline Held heldNow() {
    return Held{entriesOf("/proc/self/fd"), entriesOf("/proc/self/task")};
}

inline void PrintTo(const Held &held, std::ostream *out) {
    *out << held.files << " files, " << held.threads << " threads";
}

inline uint16_t nextFrameNumber(uint16_t number) {
    return number == 0xffff ? 1 : static_cast<uint16_t>(number + 1);
}

}  // namespace genicam_test

#endif
