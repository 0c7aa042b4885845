// A simulated QCamDriver: the six driver operations, a continuous stream and the camera's features over cameras described by QCAM_SIM.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <type_traits>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "driver_extensions.h"
#include "qcam_driver.h"
#include "qcam_sim_control.h"
#include "sim_camera_settings.h"
#include "sim_config.h"
#include "sim_frame_geometry.h"
#include "sim_image.h"
#include "sim_stream.h"
#include "tavik_version.h"

namespace {

enum {
    simCameraType = 12,
    simFramePeriodMs = 50,
    // How long a one-frame grab with TriggerMode=On waits for its trigger: the GenICam driver's own
    // timeout unless told otherwise, which a camera waiting for a trigger runs out as well.
    simTriggerWaitMs = 2000
};

struct SimDriverState {
    bool loaded;
    SimConfig config;
    bool opened[qcamListCapacity];
    uint16_t frameNumber;  // every grab of the process counts, a failed one too, as a camera's exposures do
    uint32_t grabCount;
    // Kept while the library stays loaded, as a camera keeps its features after a program closes it.
    SimCameraSettings cameraSettings[qcamListCapacity];
    // Each open camera's stream, with the frame number and grab count at its start: every frame the
    // stream sends counts as a grab of the process, lost ones too, as a camera's exposures do.
    SimStream streams[qcamListCapacity];
    uint16_t frameNumberAtStart[qcamListCapacity];
    uint32_t grabCountAtStart[qcamListCapacity];
};

SimDriverState state;
// The software triggers a camera waiting for them (its triggered stream, or a triggered one-frame grab)
// was sent and has not yet made frames of. Kept apart from the state, which a load copies afresh: they
// are counted by TavikDriver_ExecuteFeature and taken by the call that waits, which may be on another
// thread, as a front end's trigger comes while its stream's thread takes.
std::atomic<bool> awaitingTriggers[qcamListCapacity];
std::atomic<uint32_t> triggersPending[qcamListCapacity];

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

// The picture and the record of a grab that went well, into a buffer of a camera known open: 0, or
// qerrBufferTooSmall for a buffer smaller than the frame, qerrOutOfMemory when the picture's working
// row cannot be had.
QCam_Err drawFrame(uint32_t index, CameraFrame *frame, uint16_t frameNumber, uint32_t grabCount) {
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
    } else if (!fillTestImage(pixels, width, height, simBytesPerPixel(config.bits), config.bits, index,
                              simScaleOf(state.cameraSettings[index]))) {
        return qerrOutOfMemory;
    }
    frame->format = config.format;
    frame->width = config.returnWidthSet ? config.returnWidth : config.width;
    frame->height = config.returnHeightSet ? config.returnHeight : config.height;
    frame->size = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(width) * height));
    frame->bits = config.bits;
    frame->frameNumber = frameNumber;
    frame->bayerPattern = config.bayerPattern;
    frame->errorCode = config.errorCode;
    // Simulated time: a nominal frame period per grab, so that runs are reproducible.
    frame->timeStamp = static_cast<int32_t>(grabCount * simFramePeriodMs);
    if (config.returnSizeSet) {
        frame->bufferSize = config.returnSize;
    }
    return qerrSuccess;
}

// A stream still running on the camera when it is closed ends with it; the frames it sent count.
void endStream(uint32_t index) {
    if (state.streams[index].running) {
        awaitingTriggers[index] = false;
        uint64_t sent = simStreamEnd(&state.streams[index]);
        state.frameNumber = static_cast<uint16_t>(state.frameNumberAtStart[index] + sent);
        state.grabCount = static_cast<uint32_t>(state.grabCountAtStart[index] + sent);
    }
}

// The simulator's own clock, which a stream's frames come on: steady, in nanoseconds.
uint64_t clockNowNs(void *) {
#ifdef _WIN32
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    return ticks / perSecond * 1000000000u + ticks % perSecond * 1000000000u / perSecond;
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

void sleepUntilNs(void *, uint64_t ns) {
    for (uint64_t now = clockNowNs(nullptr); now < ns; now = clockNowNs(nullptr)) {
        uint64_t wait = ns - now;
#ifdef _WIN32
        uint64_t milliseconds = (wait + 999999) / 1000000;
        Sleep(static_cast<DWORD>(milliseconds < 0xfffffffeu ? milliseconds : 0xfffffffeu));
#else
        timespec pause{static_cast<time_t>(wait / 1000000000u), static_cast<long>(wait % 1000000000u)};
        nanosleep(&pause, nullptr);
#endif
    }
}

// A one-frame grab with TriggerMode=On: the camera waits for a software trigger sent while it
// waits (from another thread: the caller's own is in the grab), one sent before being lost as a
// camera not yet acquiring loses it. True when one came within simTriggerWaitMs.
bool waitForTrigger(uint32_t index) {
    triggersPending[index] = 0;
    awaitingTriggers[index] = true;
    const uint64_t deadline = clockNowNs(nullptr) + uint64_t{simTriggerWaitMs} * 1000000u;
    bool triggered = false;
    for (uint64_t now = clockNowNs(nullptr); !triggered; now = clockNowNs(nullptr)) {
        triggered = triggersPending[index].exchange(0) > 0;
        if (!triggered && now >= deadline) {
            break;
        }
        if (!triggered) {
            sleepUntilNs(nullptr, deadline - now < 1000000u ? deadline : now + 1000000u);
        }
    }
    awaitingTriggers[index] = false;
    return triggered;
}

#ifndef QCAMSIM_SIX_OPERATIONS_ONLY
// A streamed frame is a grab of the camera's: counted as one (fail=grab and its tornbytes reach it,
// and exhaustheap), numbered and stamped as the grab of that exposure would be.
void makeStreamFrame(void *context, uint64_t frameId, StreamFrame *slot) {
    uint32_t index = *static_cast<const uint32_t *>(context);
    if (state.config.exhaustHeap) {
        exhaustTheHeap();
    }
    QCam_Err status;
    if (failingOperation(state.config, simGrab, &status)) {
        tearFrame(state.config, index + 1, &slot->frame);
        slot->status = status;
        return;
    }
    uint16_t frameNumber = static_cast<uint16_t>(state.frameNumberAtStart[index] + frameId);
    uint32_t grabCount = static_cast<uint32_t>(state.grabCountAtStart[index] + frameId);
    slot->status = drawFrame(index, &slot->frame, frameNumber, grabCount);
}

uint32_t takeTriggers(void *context) {
    return triggersPending[*static_cast<const uint32_t *>(context)].exchange(0);
}

SimStreamCamera streamCamera(uint32_t *index) {
    return SimStreamCamera{&state.config, makeStreamFrame, clockNowNs, sleepUntilNs, takeTriggers, index};
}

// The handle's camera, when it is open and streaming.
bool streamingCameraIndex(QCam_Handle handle, uint32_t *index) {
    return openCameraIndex(handle, index) && state.streams[*index].running;
}

// How each optional function that answers in a message begins: the message emptied first, 8 before
// the load, 2 for a handle that names no open camera, a null argument or a null message with a size;
// else 0 and the camera's index.
QCam_Err beginMessageCall(QCam_Handle handle, const void *argument, char *message, uint32_t messageSize,
                          uint32_t *index) {
    if (message != nullptr && messageSize > 0) {
        message[0] = '\0';
    }
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (!openCameraIndex(handle, index) || argument == nullptr || (message == nullptr && messageSize > 0)) {
        return qerrInvalidValue;
    }
    return qerrSuccess;
}
#endif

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
    for (SimCameraSettings &settings : state.cameraSettings) {
        settings = simDefaultCameraSettings();
    }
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
    // The camera is busy sending its stream: refused at once, as no grab reached it.
    if (openCameraIndex(handle, &index) && state.streams[index].running) {
        return qerrBusy;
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
    if (state.cameraSettings[index].triggerModeOn && !waitForTrigger(index)) {
        return qerrLostSync;
    }
    return drawFrame(index, frame, state.frameNumber, state.grabCount);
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
    endStream(index);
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

// The build of the simulated camera without the optional functions (QCAMSIM_SIX_OPERATIONS_ONLY) stands
// for a driver that has only the vendor's six operations, such as the vendor's own: the exports are
// really missing there.
#ifndef QCAMSIM_SIX_OPERATIONS_ONLY
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ApplySettings(QCam_Handle handle, const char *settings, char *message,
                                                        uint32_t messageSize) {
    uint32_t index;
    QCam_Err status = beginMessageCall(handle, settings, message, messageSize, &index);
    if (status != qerrSuccess) {
        return status;
    }
    return applySimCameraSettings(settings, &state.cameraSettings[index], message, messageSize);
}
static_assert(std::is_same<decltype(&TavikDriver_ApplySettings), TavikDriverApplySettings>::value,
              "the export has the type the lookup binds");

// The stream: with AcquisitionFrameRate set, frame k is due k / rate seconds after the start (at most
// one every grabms), and one that finds no queued buffer is lost; without it, a take makes the next
// frame at once (after grabms). The frames due are sent when the caller next queues or takes.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStart(QCam_Handle handle, void *const *buffers, uint32_t bufferCount,
                                                      uint32_t bufferSize) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (failingOperation(state.config, simStart, &status)) {
        return status;
    }
    if (!openCameraIndex(handle, &index) || buffers == nullptr || bufferCount == 0) {
        return qerrInvalidValue;
    }
    for (uint32_t k = 0; k < bufferCount; ++k) {
        if (buffers[k] == nullptr) {
            return qerrInvalidValue;
        }
    }
    if (state.streams[index].running) {
        return qerrBusy;
    }
    if (bufferSize < state.config.imageSize) {
        return qerrBufferTooSmall;
    }
    const double rate = state.cameraSettings[index].acquisitionFrameRate;
    const uint64_t delayNs = uint64_t{state.config.delayMs[simGrab]} * 1000000u;
    double periodNs = 0;
    if (rate > 0) {
        periodNs = 1e9 / rate > static_cast<double>(delayNs) ? 1e9 / rate : static_cast<double>(delayNs);
    }
    status = simStreamStart(&state.streams[index], buffers, bufferCount, bufferSize, periodNs, delayNs,
                            clockNowNs(nullptr));
    state.frameNumberAtStart[index] = state.frameNumber;
    state.grabCountAtStart[index] = state.grabCount;
    if (status == qerrSuccess && state.cameraSettings[index].triggerModeOn) {
        state.streams[index].triggered = true;
        triggersPending[index] = 0;
        awaitingTriggers[index] = true;
    }
    return status;
}
static_assert(std::is_same<decltype(&TavikDriver_StreamStart), TavikDriverStreamStart>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamQueue(QCam_Handle handle, void *buffer) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (failingOperation(state.config, simQueue, &status)) {
        return status;
    }
    if (!streamingCameraIndex(handle, &index)) {
        return qerrNotStreaming;
    }
    if (buffer == nullptr) {
        return qerrInvalidValue;
    }
    SimStreamCamera camera = streamCamera(&index);
    return simStreamQueue(&state.streams[index], camera, buffer);
}
static_assert(std::is_same<decltype(&TavikDriver_StreamQueue), TavikDriverStreamQueue>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamTake(QCam_Handle handle, uint32_t timeoutMs, StreamFrame *taken) {
    QCam_Err status;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (failingOperation(state.config, simTake, &status)) {
        // A take told to find the camera gone finds it gone from then on, as a camera unplugged stays.
        if (status == qerrUnplugged && streamingCameraIndex(handle, &index)) {
            state.streams[index].gone = true;
        }
        return status;
    }
    if (!streamingCameraIndex(handle, &index)) {
        return qerrNotStreaming;
    }
    if (taken == nullptr) {
        return qerrInvalidValue;
    }
    if (state.streams[index].gone) {
        return qerrUnplugged;
    }
    SimStreamCamera camera = streamCamera(&index);
    return simStreamTake(&state.streams[index], camera, timeoutMs, taken);
}
static_assert(std::is_same<decltype(&TavikDriver_StreamTake), TavikDriverStreamTake>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStop(QCam_Handle handle) {
    QCam_Err status = qerrSuccess;
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    bool failed = failingOperation(state.config, simStop, &status);
    if (!streamingCameraIndex(handle, &index)) {
        return failed ? status : qerrNotStreaming;
    }
    // Told to fail or not, the stream ends, as the contract has it.
    bool gone = state.streams[index].gone;
    endStream(index);
    if (failed) {
        return status;
    }
    return gone ? qerrUnplugged : qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_StreamStop), TavikDriverStreamStop>::value,
              "the export has the type the lookup binds");

// The camera's features by name: read back in the form the settings take, listed, and TriggerSoftware
// executed. Each answers 8 before the load and 2 for a handle that names no open camera, a null name
// or a null buffer with a size.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_GetFeature(QCam_Handle handle, const char *name, char *value,
                                                     uint32_t valueSize, char *message, uint32_t messageSize) {
    uint32_t index;
    QCam_Err status = beginMessageCall(handle, name, message, messageSize, &index);
    if (status != qerrSuccess) {
        return status;
    }
    if (value == nullptr && valueSize > 0) {
        return qerrInvalidValue;
    }
    return readSimFeature(state.cameraSettings[index], name, value, valueSize, message, messageSize);
}
static_assert(std::is_same<decltype(&TavikDriver_GetFeature), TavikDriverGetFeature>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ListFeatures(QCam_Handle handle, TavikFeature *features, uint32_t capacity,
                                                       uint32_t *count) {
    uint32_t index;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (!openCameraIndex(handle, &index) || count == nullptr || (features == nullptr && capacity > 0)) {
        return qerrInvalidValue;
    }
    const uint32_t described = simFeatureCount();
    for (uint32_t k = 0; k < described && k < capacity; ++k) {
        simDescribeFeature(k, &features[k]);
    }
    *count = described;
    return qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_ListFeatures), TavikDriverListFeatures>::value,
              "the export has the type the lookup binds");

// TriggerSoftware: with TriggerMode=On, one frame of the camera's triggered stream or of the
// one-frame grab waiting for it; a camera waiting for neither takes it and sends nothing, as a camera
// not acquiring does. With TriggerMode=Off it is refused.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ExecuteFeature(QCam_Handle handle, const char *name, char *message,
                                                         uint32_t messageSize) {
    uint32_t index;
    QCam_Err status = beginMessageCall(handle, name, message, messageSize, &index);
    if (status != qerrSuccess) {
        return status;
    }
    status = checkSimCommand(name, message, messageSize);
    if (status != qerrSuccess) {
        return status;
    }
    // A stream started with TriggerMode=On goes on taking triggers until it stops, whatever is set meanwhile.
    if (awaitingTriggers[index]) {
        ++triggersPending[index];
        return qerrSuccess;
    }
    if (!state.cameraSettings[index].triggerModeOn) {
        if (message != nullptr && messageSize > 0) {
            snprintf(message, messageSize, "%s: TriggerMode is Off; set TriggerMode=On first", name);
        }
        return qerrNotSupported;
    }
    return qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_ExecuteFeature), TavikDriverExecuteFeature>::value,
              "the export has the type the lookup binds");
#endif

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
    for (SimCameraSettings &settings : state.cameraSettings) {
        settings = simDefaultCameraSettings();
    }
    for (uint64_t &calls : callsMade) {
        calls = 0;
    }
    return qerrSuccess;
}

// The word "simulated" tells every front end's user that no real camera is behind the frames. Optional
// like TavikDriver_ApplySettings, so the six-operation build has neither.
#ifndef QCAMSIM_SIX_OPERATIONS_ONLY
QCAM_EXPORT const char *QCAM_API TavikDriver_Name(void) {
    return "tavik_grab simulated camera driver " TAVIK_VERSION_TEXT;
}
static_assert(sizeof(TavikDriverName{&TavikDriver_Name}) > 0, "TavikDriver_Name has the lookup's type");
#endif

QCAM_EXPORT uint64_t QCAM_API QCamSim_CallCount(const char *operation) {
    for (int k = 0; k < simOperationCount; ++k) {
        if (operation != nullptr && strcmp(operation, simOperationNames[k]) == 0) {
            return callsMade[k];
        }
    }
    return 0;
}

}  // extern "C"
