// A driver played by the fuzzer: statuses, camera list, image size and the frame record after the
// grab all come from its input, and every call is checked against how the grab may use a driver.
#include <stdio.h>
#include <stdlib.h>

#include "fuzz_driver.h"

FuzzInput *fuzzInput;
FuzzDriverLog fuzzLog;

namespace {

void violated(const char *what) {
    fprintf(stderr, "driver contract violated: %s\n", what);
    abort();
}

// Each operation at most once per grab, and only after the ones before it; the close follows the
// information query, whether or not a grab came between them.
void enter(int step) {
    if (fuzzLog.calls[step] != 0) {
        violated("an operation was called twice in one grab");
    }
    int lastRequired = step == fuzzClose ? fuzzInfo : step - 1;
    for (int earlier = 0; earlier <= lastRequired; ++earlier) {
        if (fuzzLog.calls[earlier] == 0) {
            violated("an operation was called before the one it follows");
        }
    }
    ++fuzzLog.calls[step];
}

}  // namespace

extern "C" {

QCam_Err QCam_LoadDriver(void) {
    enter(fuzzLoad);
    return fuzzInput->status();
}

QCam_Err QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    enter(fuzzList);
    if (*count != qcamListCapacity) {
        violated("the listing was not given the list's capacity of 10");
    }
    uint32_t cameras = fuzzInput->smallOrAny(12);
    uint32_t filled = cameras < *count ? cameras : *count;
    for (uint32_t i = 0; i < filled; ++i) {
        list[i].cameraId = static_cast<int32_t>(fuzzInput->word());
        list[i].cameraType = static_cast<int32_t>(fuzzInput->word());
        list[i].uniqueId = static_cast<int32_t>(fuzzInput->word());
        list[i].isOpen = fuzzInput->byte() < 200 ? 0 : static_cast<int32_t>(fuzzInput->word());
    }
    *count = cameras;
    return fuzzInput->status();
}

QCam_Err QCam_OpenCamera(int32_t, QCam_Handle *handle) {
    enter(fuzzOpen);
    *handle = fuzzInput->word();
    fuzzLog.handle = *handle;
    QCam_Err status = fuzzInput->status();
    fuzzLog.cameraOpen = status == 0;
    return status;
}

QCam_Err QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    enter(fuzzInfo);
    if (handle != fuzzLog.handle || key != qcamInfoImageSize) {
        violated("the image size was asked of another handle or key");
    }
    // Up to 64 KiB keeps runs fast; the frame record below may still claim anything.
    *value = fuzzInput->word() % (1u << 16);
    fuzzLog.imageSize = *value;
    return fuzzInput->status();
}

QCam_Err QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    enter(fuzzGrab);
    if (handle != fuzzLog.handle || frame->pBuffer == nullptr || frame->bufferSize != fuzzLog.imageSize) {
        violated("the grab was not given the open camera and a buffer of the image size");
    }
    // An honest driver writes no more than it was given; what it then claims is the fuzzer's.
    uint8_t *pixels = static_cast<uint8_t *>(frame->pBuffer);
    for (uint32_t k = 0; k < frame->bufferSize; ++k) {
        pixels[k] = static_cast<uint8_t>(k * 7);
    }
    frame->width = static_cast<int32_t>(fuzzInput->smallOrAny(2048));
    frame->height = static_cast<int32_t>(fuzzInput->smallOrAny(2048));
    frame->bits = static_cast<uint16_t>(fuzzInput->smallOrAny(70));
    if (fuzzInput->byte() >= 128) {
        frame->bufferSize = fuzzInput->word();
    }
    if (fuzzInput->byte() >= 250) {
        frame->pBuffer = reinterpret_cast<void *>(static_cast<uintptr_t>(fuzzInput->word()) | 1);
    }
    frame->frameNumber = static_cast<uint16_t>(fuzzInput->word());
    return fuzzInput->status();
}

QCam_Err QCam_CloseCamera(QCam_Handle handle) {
    enter(fuzzClose);
    if (!fuzzLog.cameraOpen || handle != fuzzLog.handle) {
        violated("a camera was closed that was not open");
    }
    fuzzLog.cameraOpen = false;
    return fuzzInput->status();
}

}  // extern "C"
