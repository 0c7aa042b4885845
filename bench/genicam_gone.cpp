// The GenICam driver through a camera that goes away: a series, or one waiting grab, with the camera
// killed in its course, and the close after it, each timed from the kill.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arv.h>

#include "qcam_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsFrom(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The camera made to wait for a software trigger, which never comes: the grab is still waiting when
// the camera goes away. Set through a connection of its own, closed before the driver opens it.
bool makeCameraWait(const char *address) {
    GInetAddress *inet = g_inet_address_new_from_string(address);
    if (inet == nullptr) {
        fprintf(stderr, "genicam_gone: %s is not an address\n", address);
        return false;
    }
    GError *error = nullptr;
    ArvDevice *device = arv_gv_device_new(inet, inet, &error);
    g_object_unref(inet);
    if (device != nullptr) {
        arv_device_set_string_feature_value(device, "TriggerSelector", "FrameStart", nullptr);
        arv_device_set_string_feature_value(device, "TriggerSource", "Software", &error);
        if (error == nullptr) {
            arv_device_set_string_feature_value(device, "TriggerMode", "On", &error);
        }
        g_object_unref(device);
    }
    if (error != nullptr) {
        fprintf(stderr, "genicam_gone: the software trigger: %s\n", error->message);
        g_clear_error(&error);
        return false;
    }
    return true;
}

}  // namespace

// usage: genicam_gone series FRAMES|one STOP_COMMAND CAMERA_ADDRESS TIMEOUT_MS
// The driver linked directly, the camera named by its address alone. STOP_COMMAND is run from a thread
// 1 s after the first grab starts. series: FRAMES grabs, good ones and then qerrUnplugged for every one
// after; one: a single grab waiting for a frame, qerrUnplugged. Then the close. Prints one line of
// figures, in seconds, the grabs' from the moment STOP_COMMAND was started:
//   figures: stopped S good G first_failed F returned R close C
int main(int argc, char **argv) {
    bool series = argc == 6 && strcmp(argv[1], "series") == 0;
    bool one = argc == 5 && strcmp(argv[1], "one") == 0;
    int frames = series ? atoi(argv[2]) : 1;
    if ((!series && !one) || frames < 1) {
        fprintf(stderr, "usage: genicam_gone series FRAMES|one STOP_COMMAND CAMERA_ADDRESS TIMEOUT_MS\n");
        return 2;
    }
    const char *stopCommand = argv[argc - 3];
    const char *address = argv[argc - 2];
    std::string settings = std::string("interfaces=none;pixelformat=Mono8;address=") + address +
                           ";timeout=" + argv[argc - 1];
    if (one && !makeCameraWait(address)) {
        return 1;
    }
    setenv("QCAM_GENICAM", settings.c_str(), 1);
    QCam_Err status = QCam_LoadDriver();
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    QCam_Handle handle = 0;
    if (status == qerrSuccess) {
        status = QCam_ListCameras(list, &count);
    }
    if (status == qerrSuccess) {
        status = count >= 1 ? QCam_OpenCamera(list[0].cameraId, &handle) : QCam_Err{qerrInvalidCameraId};
    }
    uint32_t imageSize = 0;
    if (status == qerrSuccess) {
        status = QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
    }
    if (status != qerrSuccess) {
        fprintf(stderr, "genicam_gone: no open camera at %s: status %d\n", address, status);
        return 1;
    }
    std::vector<unsigned char> pixels(imageSize);
    CameraFrame frame{};

    Clock::time_point stopStart{}, stopped{};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        stopStart = Clock::now();
        if (system(stopCommand) != 0) {
            fprintf(stderr, "genicam_gone: %s failed\n", stopCommand);
        }
        stopped = Clock::now();
    });
    std::vector<QCam_Err> statuses;
    std::vector<Clock::time_point> ends;
    for (int k = 0; k < frames; ++k) {
        frame.pBuffer = pixels.data();
        frame.bufferSize = imageSize;
        statuses.push_back(QCam_GrabFrame(handle, &frame));
        ends.push_back(Clock::now());
    }
    stopper.join();
    Clock::time_point closing = Clock::now();
    QCam_Err closed = QCam_CloseCamera(handle);
    double closeSeconds = secondsFrom(closing, Clock::now());

    size_t good = 0;
    while (good < statuses.size() && statuses[good] == qerrSuccess) {
        ++good;
    }
    bool expected = closed == qerrSuccess && good < statuses.size() && (one ? good == 0 : good >= 1);
    for (size_t k = good; k < statuses.size(); ++k) {
        expected = expected && statuses[k] == qerrUnplugged;
    }
    if (!expected) {
        fprintf(stderr, "genicam_gone: not good grabs and then qerrUnplugged for each, and a good close:");
        for (QCam_Err each : statuses) {
            fprintf(stderr, " %d", each);
        }
        fprintf(stderr, "; close %d\n", closed);
        return 1;
    }
    if (ends[good] < stopStart) {
        fprintf(stderr, "genicam_gone: a grab failed before the camera was stopped\n");
        return 1;
    }
    printf("figures: stopped %.3f good %zu first_failed %.3f returned %.3f close %.3f\n",
           secondsFrom(stopStart, stopped), good, secondsFrom(stopStart, ends[good]),
           secondsFrom(stopStart, ends.back()), closeSeconds);
    return 0;
}
