// A simulated QCamDriver: the six driver operations over cameras described by QCAM_SIM.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "driver_extensions.h"
#include "qcam_driver.h"
#include "qcam_sim_control.h"
#include "sim_config.h"
#include "sim_frame_geometry.h"
#include "sim_image.h"
#include "tavik_version.h"

namespace {

enum {
    simCameraType = 12,
    simFramePeriodMs = 50
};

struct SimDriverState {
    bool loaded;
    SimConfig config;
    bool opened[qcamListCapacity];
    uint16_t frameNumber;  // every grab of the process counts, a failed one too, as a camera's exposures do
    uint32_t grabCount;
};

SimDriverState state;
// Calls per operation since the library was loaded (or last configured): kept apart from the state,
// which a load starts afresh, so that "the first N calls" counts loads and every call after them alike.
uint64_t callsMade[simOperationCount];

// The blocks an exhausting grab took from the C heap, each holding the address of the one taken
// before it, so that holding them takes no memory beyond theirs. Kept apart from the state too: a
// load does not give them back, only a close.
void *heapTaken = nullptr;

// Takes blocks from the C heap, halving their size whenever none of a size is left, until not even
// the smallest is: the heap is then exhausted. Bounded, so that without an address-space cap
// (ulimit -v) it stops at address space that costs nothing untouched.
void exhaustTheHeap() {
    const size_t largestBlock = size_t{1} << (sizeof(size_t) > 4 ? 30 : 26);
    const size_t mostTaken = sizeof(size_t) > 4 ? size_t{16} << 30 : size_t{3} << 30;
    size_t taken = 0;
    for (size_t block = largestBlock; block >= 16 && taken < mostTaken; block /= 2) {
        while (taken < mostTaken) {
            void *piece = malloc(block);
            if (piece == nullptr) {
                break;
            }
            *static_cast<void **>(piece) = heapTaken;
            heapTaken = piece;
            taken += block;
        }
    }
}

void giveTheHeapBack() {
    while (heapTaken != nullptr) {
        void *piece = heapTaken;
        heapTaken = *static_cast<void **>(piece);
        free(piece);
    }
}

uint32_t listedCameraCount() {
    return state.config.cameraCount < qcamListCapacity ? state.config.cameraCount : uint32_t{qcamListCapacity};
}

// Handles are a camera's list index plus one, so that 0 never names a camera.
bool openCameraIndex(QCam_Handle handle, uint32_t *index) {
    if (handle == 0 || handle > listedCameraCount() || !state.opened[handle - 1]) {
        return false;
    }
    *index = handle - 1;
    return true;
}

bool failingOperation(const SimConfig &config, SimOperation operation, QCam_Err *status) {
    uint64_t call = ++callsMade[operation];
    if (!config.failSet[operation] || call <= config.failAfter[operation]) {
        return false;
    }
    if (config.failTimes[operation] != 0 && call > uint64_t{config.failAfter[operation]} + config.failTimes[operation]) {
        return false;
    }
    *status = config.failStatus[operation];
    return true;
}

// A real camera's open, exposure and close take time; the settings say how long.
void takeTime(const SimConfig &config, SimOperation operation) {
    uint32_t milliseconds = config.delayMs[operation];
    if (milliseconds == 0) {
        return;
    }
#ifdef _WIN32
    Sleep(milliseconds);
#else
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

// The list position whose camera has this id, or the list's length when none has.
uint32_t positionOfCamera(int32_t cameraId) {
    uint32_t listed = listedCameraCount();
    for (uint32_t position = 0; position < listed; ++position) {
        if (state.config.cameraIds[position] == cameraId) {
            return position;
        }
    }
    return listed;
}

// A failing grab with tornbytes set: the leading bytes and the geometry are written, the rest of the
// record and of the frame left as they were, as when a camera's packets stop coming mid-frame.
void tearFrame(const SimConfig &config, QCam_Handle handle, CameraFrame *frame) {
    uint32_t index;
    if (config.tornBytes == 0 || !openCameraIndex(handle, &index) || frame == nullptr || frame->pBuffer == nullptr) {
        return;
    }
    uint64_t bytes = simFrameBytes(config.width, config.height, config.bits);
    bytes = bytes < config.tornBytes ? bytes : config.tornBytes;
    bytes = bytes < frame->bufferSize ? bytes : frame->bufferSize;
    memset(frame->pBuffer, 255, static_cast<size_t>(bytes));
    frame->width = config.returnWidthSet ? config.returnWidth : config.width;
    frame->height = config.returnHeightSet ? config.returnHeight : config.height;
    frame->bits = config.bits;
}

}  // namespace

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API QCam_LoadDriver(void) {
    QCam_Err status;
    if (state.loaded) {
        return failingOperation(state.config, simLoad, &status) ? status : qerrDriverAlreadyLoaded;
    }
    SimConfig config;
    char error[simConfigErrorSize];
    if (!parseSimConfig(getenv("QCAM_SIM"), &config, error, sizeof error)) {
        fprintf(stderr, "QCamDriver (simulated): QCAM_SIM: %s\n", error);
        return qerrBadSettings;
    }
    if (failingOperation(config, simLoad, &status)) {
        return status;
    }
    state = SimDriverState{};
    state.config = config;
    state.loaded = true;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    QCam_Err status;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (failingOperation(state.config, simList, &status)) {
        return status;
    }
    if (list == nullptr || count == nullptr) {
        return qerrInvalidValue;
    }
    uint32_t written = state.config.cameraCount < *count ? state.config.cameraCount : *count;
    for (uint32_t index = 0; index < written; ++index) {
        CameraListEntry entry{};
        // Past the ten positions that settings describe, a listed camera is numbered on from them.
        bool described = index < qcamListCapacity;
        entry.cameraId = described ? state.config.cameraIds[index] : static_cast<int32_t>(index + 1);
        entry.cameraType = simCameraType;
        entry.uniqueId = described ? state.config.uniqueIds[index] : static_cast<int32_t>(simUniqueIdBase + index);
        bool open = described && (state.config.inUse[index] || state.opened[index]);
        entry.isOpen = open ? 1 : 0;
        list[index] = entry;
    }
    *count = state.config.cameraCount;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle) {
    QCam_Err status;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    takeTime(state.config, simOpen);
    if (failingOperation(state.config, simOpen, &status)) {
        return status;
    }
    if (handle == nullptr) {
        return qerrInvalidValue;
    }
    uint32_t index = positionOfCamera(cameraId);
    if (index == listedCameraCount()) {
        return qerrInvalidCameraId;
    }
    if (state.config.inUse[index] || state.opened[index]) {
        return qerrAccessDenied;
    }
    state.opened[index] = true;
    *handle = index + 1;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (failingOperation(state.config, simInfo, &status)) {
        return status;
    }
    if (!openCameraIndex(handle, &index) || value == nullptr) {
        return qerrInvalidValue;
    }
    if (key != qcamInfoImageSize) {
        return qerrNotSupported;
    }
    *value = state.config.imageSize;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    takeTime(state.config, simGrab);
    ++state.frameNumber;
    ++state.grabCount;
    if (state.config.exhaustHeap) {
        exhaustTheHeap();
    }
    if (failingOperation(state.config, simGrab, &status)) {
        tearFrame(state.config, handle, frame);
        return status;
    }
    if (!openCameraIndex(handle, &index) || frame == nullptr || frame->pBuffer == nullptr) {
        return qerrInvalidValue;
    }
    const SimConfig &config = state.config;
    const uint64_t frameBytes = simFrameBytes(config.width, config.height, config.bits);
    const uint32_t width = simPixelsAlong(config.width);
    const uint32_t height = simPixelsAlong(config.height);
    if (frame->bufferSize < frameBytes) {
        return qerrBufferTooSmall;
    }
    uint8_t *pixels = static_cast<uint8_t *>(frame->pBuffer);
    if (config.pattern == simPatternIndex) {
        fillIndexPattern(pixels, frameBytes);
    } else if (!fillTestImage(pixels, width, height, simBytesPerPixel(config.bits), config.bits, index)) {
        return qerrOutOfMemory;
    }
    frame->format = config.format;
    frame->width = config.returnWidthSet ? config.returnWidth : config.width;
    frame->height = config.returnHeightSet ? config.returnHeight : config.height;
    frame->size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(width) * height));
    frame->bits = config.bits;
    frame->frameNumber = state.frameNumber;
    frame->bayerPattern = config.bayerPattern;
    frame->errorCode = config.errorCode;
    // Simulated time: a nominal frame period per grab, so that runs are reproducible.
    frame->timeStamp = static_cast<int32_t>(state.grabCount * simFramePeriodMs);
    if (config.returnSizeSet) {
        frame->bufferSize = config.returnSize;
    }
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_CloseCamera(QCam_Handle handle) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (!openCameraIndex(handle, &index)) {
        return qerrInvalidValue;
    }
    takeTime(state.config, simClose);
    // The camera is released even when the close is told to fail, as a real camera would be
    // after a fault; the status still reaches the caller.
    state.opened[index] = false;
    giveTheHeapBack();
    if (failingOperation(state.config, simClose, &status)) {
        return status;
    }
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCamSim_Configure(const char *settings) {
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    SimConfig config;
    char error[simConfigErrorSize];
    if (!parseSimConfig(settings, &config, error, sizeof error)) {
        fprintf(stderr, "QCamDriver (simulated): %s\n", error);
        return qerrBadSettings;
    }
    state.config = config;
    for (uint64_t &calls : callsMade) {
        calls = 0;
    }
    return qerrSuccess;
}

// The word "simulated" tells every front end's user that no real camera is behind the frames.
QCAM_EXPORT const char *QCAM_API TavikDriver_Name(void) {
    return "tavik_grab simulated camera driver " TAVIK_VERSION_TEXT;
}
static_assert(sizeof(TavikDriverName{&TavikDriver_Name}) > 0, "TavikDriver_Name has the lookup's type");
QCAM_EXPORT uint64_t QCAM_API QCamSim_CallCount(const char *operation) {
    static const char *const names[simOperationCount] = {"load", "list", "open", "info", "grab", "close"};
    for (int k = 0; k < simOperationCount; ++k) {
        if (operation != nullptr && strcmp(operation, names[k]) == 0) {
            return callsMade[k];
        }
    }
    return 0;
}

}  // extern "C"
