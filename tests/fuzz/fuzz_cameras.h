// The scripted driver as the console and gateway harnesses play it: cameras the input chooses, and the calls it got.
#ifndef TAVIK_TESTS_FUZZ_FUZZ_CAMERAS_H
#define TAVIK_TESTS_FUZZ_FUZZ_CAMERAS_H

#include <stdint.h>

#include <algorithm>

#include "fuzz_input.h"
#include "scripted_driver.h"

// Up to three cameras, free or in use, with uniqueIds 0 to 3, so that a camera or unique id the input
// asks for finds one now and then; frames of 4 x 3 bytes, so that a series is cheap. Onto a script
// already reset, so that a harness may set more of it first.
inline void scriptFuzzCameras(FuzzInput *input) {
    uint32_t cameras = input->byte() % 4;
    driverScript.cameraCount = cameras;
    driverScript.entries.assign(cameras, CameraListEntry{});
    for (uint32_t k = 0; k < cameras; ++k) {
        driverScript.entries[k].cameraId = static_cast<int32_t>(k + 1);
        driverScript.entries[k].uniqueId = input->byte() % 4;
        driverScript.entries[k].isOpen = input->byte() < 64 ? 1 : 0;
    }
    driverScript.imageSize = 12;
    driverScript.onGrab = [](CameraFrame *frame) {
        frame->width = 4;
        frame->height = 3;
        frame->size = 12;
        frame->bits = 8;
    };
}

// How often the scripted driver was asked for operation since it was reset.
inline long scriptedCallsOf(const char *operation) {
    return static_cast<long>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), operation));
}

#endif
