// The scripted driver's optional stream (TavikDriver_StreamStart, StreamQueue, StreamTake, StreamStop), for the programs that export it.
#include <algorithm>

#include "driver_extensions.h"
#include "scripted_driver.h"

namespace {

uint64_t nextFrameId = 1;

void noteInFlight() {
    driverRecord.mostInFlight = std::max(driverRecord.mostInFlight, driverRecord.heldNow.size());
}

}  // namespace

extern "C" {

// Exported from the test program (ENABLE_EXPORTS), where the core's lookup finds all four as a driver's.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStart(QCam_Handle handle, void *const *buffers, uint32_t bufferCount,
                                                      uint32_t bufferSize) {
    driverRecord.calls.push_back("streamStart");
    driverRecord.handlesPassed.push_back(handle);
    driverRecord.cameraOpenAtStreamStart = driverRecord.cameraOpen;
    if (!driverRecord.cameraOpen || handle != driverScript.handle || buffers == nullptr || bufferCount == 0) {
        return qerrInvalidValue;
    }
    if (driverRecord.streaming) {
        return qerrBusy;
    }
    if (bufferSize < driverScript.imageSize) {
        return qerrBufferTooSmall;
    }
    if (driverScript.streamStartStatus != qerrSuccess) {
        return driverScript.streamStartStatus;  // nothing started, every buffer the caller's
    }
    driverRecord.buffersAtStart.assign(buffers, buffers + bufferCount);
    driverRecord.heldNow.assign(buffers, buffers + bufferCount);
    driverRecord.streamBufferSize = bufferSize;
    driverRecord.streaming = true;
    nextFrameId = driverScript.firstFrameId;
    noteInFlight();
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamQueue(QCam_Handle, void *buffer) {
    driverRecord.calls.push_back("streamQueue");
    uint32_t call = driverRecord.queues++;
    if (!driverRecord.streaming) {
        return qerrNotStreaming;
    }
    if (buffer == nullptr) {
        return qerrInvalidValue;
    }
    if (call == driverScript.queueFailsAt) {
        return driverScript.queueStatus;
    }
    driverRecord.buffersQueued.push_back(buffer);
    driverRecord.heldNow.push_back(buffer);
    noteInFlight();
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamTake(QCam_Handle, uint32_t, StreamFrame *taken) {
    driverRecord.calls.push_back("streamTake");
    uint32_t take = driverRecord.takes++;
    if (driverScript.onTake) {
        driverScript.onTake(take);
    }
    if (!driverRecord.streaming) {
        return qerrNotStreaming;
    }
    if (take >= driverScript.takeFailsFrom) {
        return driverScript.takeStatus;
    }
    // With no buffer queued no frame can land: the take waits out its timeout, as a camera's does.
    if (driverRecord.heldNow.empty()) {
        return qerrLostSync;
    }
    size_t handed = take == driverScript.outOfTurnAt ? driverRecord.heldNow.size() - 1 : 0;
    void *buffer = driverRecord.heldNow[handed];
    driverRecord.heldNow.erase(driverRecord.heldNow.begin() + static_cast<long>(handed));
    driverRecord.buffersTaken.push_back(buffer);
    ScriptedStreamFrame script = take < driverScript.streamFrames.size() ? driverScript.streamFrames[take]
                                                                         : ScriptedStreamFrame{qerrSuccess, 0};
    nextFrameId += script.lostBefore;
    *taken = StreamFrame{};
    taken->frame.pBuffer = buffer;
    taken->frame.bufferSize = driverRecord.streamBufferSize;
    taken->frame.frameNumber = static_cast<uint16_t>(nextFrameId);
    if (driverScript.onGrab) {
        driverScript.onGrab(&taken->frame);
    }
    taken->frame.pBuffer = buffer;  // the contract's: the buffer handed back, whatever onGrab wrote there
    taken->status = script.status;
    taken->frameId = nextFrameId;
    taken->timeStampNs = nextFrameId * 1000;
    taken->lostBefore = script.lostBefore;
    ++nextFrameId;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStop(QCam_Handle) {
    driverRecord.calls.push_back("streamStop");
    if (!driverRecord.streaming) {
        return qerrNotStreaming;
    }
    driverRecord.streaming = false;  // ended all the same, whatever the stop answers
    driverRecord.heldNow.clear();
    return driverScript.streamStopStatus;
}

}  // extern "C"
