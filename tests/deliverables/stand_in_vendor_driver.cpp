// A stand-in for the camera vendor's QCamDriver library: the six operations and nothing of the
// simulator's own, with a camera of its own (unique id 424242, 8 x 2 pixels of 0x5a) that tells it apart.
#include <string.h>

#include "qcam_driver.h"

namespace {

// The driver's own status codes for what goes wrong here.
enum : QCam_Err { statusInvalidValue = 2, statusDriverNotLoaded = 8, statusInvalidCameraId = 11,
                  statusBufferTooSmall = 18, statusBusy = 21 };
constexpr int32_t standInCameraId = 5;
constexpr QCam_Handle standInHandle = 77;
constexpr int32_t standInWidth = 8;
constexpr int32_t standInHeight = 2;
// 8 x 2 pixels at one byte each give 16 bytes, the size QCam_GetInfo reports and QCam_GrabFrame
// requires.
constexpr uint32_t frameBytes = standInWidth * standInHeight;  // one byte a pixel

bool driverLoaded = false;
bool cameraOpen = false;
uint16_t framesGrabbed = 0;

// The handle value is the same for every opening, so cameraOpen is what makes it invalid after a
// close.
bool isOpenHandle(QCam_Handle handle) {
    return cameraOpen && handle == standInHandle;
}

}  // namespace

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API QCam_LoadDriver(void) {
    if (driverLoaded) {
        return qerrDriverAlreadyLoaded;
    }
    driverLoaded = true;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    if (!driverLoaded) {
        return statusDriverNotLoaded;
    }
    if (list == nullptr || count == nullptr) {
        return statusInvalidValue;
    }
    // On entry count holds the room in the list, on return the number of cameras. With 0 the list
    // stays untouched and count still becomes 1, though list must not be null even then.
    if (*count > 0) {
        memset(&list[0], 0, sizeof list[0]);
        list[0].cameraId = standInCameraId;
        list[0].cameraType = 99;
        list[0].uniqueId = 424242;
        list[0].isOpen = cameraOpen ? 1 : 0;
    }
    *count = 1;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle) {
    if (!driverLoaded) {
        return statusDriverNotLoaded;
    }
    if (cameraId != standInCameraId) {
        return statusInvalidCameraId;
    }
    // One opening at a time: a second answers busy and leaves the caller's handle unwritten.
    if (cameraOpen) {
        return statusBusy;
    }
    cameraOpen = true;
    *handle = standInHandle;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    if (!isOpenHandle(handle)) {
        return statusInvalidCameraId;
    }
    // The image size is the one key answered; for others value is left as it was.
    if (key != qcamInfoImageSize) {
        return statusInvalidValue;
    }
    *value = frameBytes;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    if (!isOpenHandle(handle)) {
        return statusInvalidCameraId;
    }
    // Checked before anything is written, so a 15-byte buffer is refused with the record unchanged
    // and no frame number used up.
    if (frame->pBuffer == nullptr || frame->bufferSize < frameBytes) {
        return statusBufferTooSmall;
    }
    memset(frame->pBuffer, 0x5a, frameBytes);
    frame->format = 1;
    frame->width = standInWidth;
    frame->height = standInHeight;
    frame->size = standInWidth * standInHeight;
    frame->bits = 8;
    // Incremented first, so the first frame is number 1. The count runs on through a close and
    // reopening, and the 16-bit counter goes from 65535 to 0.
    frame->frameNumber = ++framesGrabbed;
    frame->bayerPattern = 0;
    frame->errorCode = 0;
    frame->timeStamp = 0;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_CloseCamera(QCam_Handle handle) {
    if (!isOpenHandle(handle)) {
        return statusInvalidCameraId;
    }
    // The driver stays loaded, so the camera can be opened again without another QCam_LoadDriver.
    cameraOpen = false;
    return qerrSuccess;
}

}  // extern "C"
