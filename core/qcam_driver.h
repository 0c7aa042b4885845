// Declarations of the camera vendor's driver library QCamDriver: its six operations and its two records.
#ifndef TAVIK_CORE_QCAM_DRIVER_H
#define TAVIK_CORE_QCAM_DRIVER_H

#include <stddef.h>
#include <stdint.h>

// Every operation answers a signed 32-bit status: 0 is success, 7 "already loaded".
typedef int32_t QCam_Err;
typedef uint32_t QCam_Handle;

// The driver's named status codes. 9 and 10 have no name: they are reported like unknown codes.
enum {
    qerrSuccess = 0,
    qerrNotSupported = 1,
    qerrInvalidValue = 2,
    qerrBadSettings = 3,
    qerrNoUserDriver = 4,
    qerrNoFirewireDriver = 5,
    qerrDriverConnection = 6,
    qerrDriverAlreadyLoaded = 7,
    qerrDriverNotLoaded = 8,
    qerrInvalidCameraId = 11,
    qerrNoMoreConnections = 12,
    qerrHardwareFault = 13,
    qerrFirewireFault = 14,
    qerrCameraFault = 15,
    qerrDriverFault = 16,
    qerrInvalidFrameIndex = 17,
    qerrBufferTooSmall = 18,
    qerrOutOfMemory = 19,
    qerrOutOfSharedMemory = 20,
    qerrBusy = 21,
    qerrQueueFull = 22,
    qerrCancelled = 23,
    qerrNotStreaming = 24,
    qerrLostSync = 25,
    qerrBlackFill = 26,
    qerrFirewireOverflow = 27,
    qerrUnplugged = 28,
    qerrAccessDenied = 29,
    qerrStreamFault = 30,
    qerrQCamUpdateNeeded = 31,
    qerrRoiTooSmall = 32
};

enum {
    qcamListCapacity = 10,    // entries in the list the grab hands to QCam_ListCameras
    qcamInfoImageSize = 10    // information key: the image size in bytes
};

// One camera as the driver lists it.
struct CameraListEntry {
    int32_t cameraId;    // names the camera to QCam_OpenCamera
    int32_t cameraType;
    int32_t uniqueId;
    int32_t isOpen;      // nonzero: the camera is in use
    int32_t reserved[10];
};

// One frame: the caller sets pBuffer and bufferSize, the driver fills the rest.
struct CameraFrame {
    void *pBuffer;
    uint32_t bufferSize;  // bytes; printed in signed decimal like the other 32-bit fields
    int32_t format;
    int32_t width;        // pixels
    int32_t height;       // pixels
    int32_t size;         // pixels
    uint16_t bits;        // bits per pixel
    uint16_t frameNumber;
    int32_t bayerPattern;
    int32_t errorCode;
    int32_t timeStamp;
    int32_t reserved[8];
};

#ifdef _WIN32
#  define QCAM_API __cdecl
#  ifdef QCAM_BUILDING_DRIVER
#    define QCAM_EXPORT __declspec(dllexport)
#  else
#    define QCAM_EXPORT __declspec(dllimport)
#  endif
#else
#  define QCAM_API
#  define QCAM_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

QCAM_EXPORT QCam_Err QCAM_API QCam_LoadDriver(void);
QCAM_EXPORT QCam_Err QCAM_API QCam_ListCameras(struct CameraListEntry *list, uint32_t *count);
QCAM_EXPORT QCam_Err QCAM_API QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle);
QCAM_EXPORT QCam_Err QCAM_API QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value);
QCAM_EXPORT QCam_Err QCAM_API QCam_GrabFrame(QCam_Handle handle, struct CameraFrame *frame);
QCAM_EXPORT QCam_Err QCAM_API QCam_CloseCamera(QCam_Handle handle);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
// The records are shared byte for byte with the driver. With 4-byte pointers they are the driver's
// exact layout; with wider pointers every field after pBuffer moves by the extra pointer bytes.
namespace qcam_layout {
constexpr size_t pointerExtra = sizeof(void *) - 4;
static_assert(sizeof(CameraListEntry) == 56, "CameraListEntry is 56 bytes");
static_assert(offsetof(CameraListEntry, cameraId) == 0, "cameraId offset");
static_assert(offsetof(CameraListEntry, cameraType) == 4, "cameraType offset");
static_assert(offsetof(CameraListEntry, uniqueId) == 8, "uniqueId offset");
static_assert(offsetof(CameraListEntry, isOpen) == 12, "isOpen offset");
static_assert(offsetof(CameraListEntry, reserved) == 16, "reserved offset");

static_assert(offsetof(CameraFrame, pBuffer) == 0, "pBuffer offset");
static_assert(offsetof(CameraFrame, bufferSize) == 4 + pointerExtra, "bufferSize offset");
static_assert(offsetof(CameraFrame, format) == 8 + pointerExtra, "format offset");
static_assert(offsetof(CameraFrame, width) == 12 + pointerExtra, "width offset");
static_assert(offsetof(CameraFrame, height) == 16 + pointerExtra, "height offset");
static_assert(offsetof(CameraFrame, size) == 20 + pointerExtra, "size offset");
static_assert(offsetof(CameraFrame, bits) == 24 + pointerExtra, "bits offset");
static_assert(offsetof(CameraFrame, frameNumber) == 26 + pointerExtra, "frameNumber offset");
static_assert(offsetof(CameraFrame, bayerPattern) == 28 + pointerExtra, "bayerPattern offset");
static_assert(offsetof(CameraFrame, errorCode) == 32 + pointerExtra, "errorCode offset");
static_assert(offsetof(CameraFrame, timeStamp) == 36 + pointerExtra, "timeStamp offset");
static_assert(offsetof(CameraFrame, reserved) == 40 + pointerExtra, "reserved offset");
static_assert(sizeof(CameraFrame) == (72 + pointerExtra + alignof(void *) - 1) / alignof(void *) * alignof(void *),
              "CameraFrame is 72 bytes with 4-byte pointers, padded to pointer alignment otherwise");
static_assert(sizeof(void *) != 4 || sizeof(CameraFrame) == 72, "CameraFrame is exactly 72 bytes on 32-bit");
}  // namespace qcam_layout
#endif

#endif
