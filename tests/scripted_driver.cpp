// The scripted driver's six operations (a single grab answers qerrBusy while a stream runs, the close ends it).
#include "scripted_driver.h"

#include <algorithm>

// Answers the driver's C calls from driverScript and notes each call and its arguments in
// driverRecord; these two globals are all that a test and the driver share. A test resets both,
// fills in the script, runs the code under test and then reads the record. The order of calls is
// recorded, not enforced.
DriverScript driverScript;
DriverRecord driverRecord;

void resetScriptedDriver() {
    driverScript = DriverScript{};
    driverRecord = DriverRecord{};
}

extern "C" {

QCam_Err QCam_LoadDriver(void) {
    driverRecord.calls.push_back("load");
    return driverScript.loadStatus;
}

QCam_Err QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    driverRecord.calls.push_back("list");
    // Has to be read before the count is overwritten with the scripted number of cameras, which
    // may exceed the entries copied.
    driverRecord.listCapacityPassed = *count;
    size_t written = std::min<size_t>(driverScript.entries.size(), *count);
    std::copy(driverScript.entries.begin(), driverScript.entries.begin() + written, list);
    *count = driverScript.cameraCount;
    return driverScript.listStatus;
}

QCam_Err QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle) {
    driverRecord.calls.push_back("open");
    driverRecord.openedCameraId = cameraId;
    *handle = driverScript.handle;
    driverRecord.cameraOpen = driverScript.openStatus == 0;
    return driverScript.openStatus;
}

QCam_Err QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    driverRecord.calls.push_back("info");
    driverRecord.handlesPassed.push_back(handle);
    driverRecord.infoKey = key;
    *value = driverScript.imageSize;
    return driverScript.infoStatus;
}

QCam_Err QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    driverRecord.calls.push_back("grab");
    driverRecord.handlesPassed.push_back(handle);
    // A grab refused here is not added to buffersAtGrab, so it uses up no place in
    // grabStatusSeries.
    if (driverRecord.streaming) {
        return qerrBusy;  // as a driver's stream has it: no single grab while it runs
    }
    driverRecord.bufferSizeAtGrab = frame->bufferSize;
    driverRecord.bufferNullAtGrab = frame->pBuffer == nullptr;
    size_t grabIndex = driverRecord.buffersAtGrab.size();
    driverRecord.buffersAtGrab.push_back(frame->pBuffer);
    const unsigned char *bytes = static_cast<const unsigned char *>(frame->pBuffer);
    // Looked at before onGrab writes to the buffer; a null buffer counts as not zeroed.
    driverRecord.bufferZeroAtGrab = bytes != nullptr && std::all_of(bytes, bytes + frame->bufferSize,
                                                                     [](unsigned char b) { return b == 0; });
    if (driverScript.onGrab) {
        driverScript.onGrab(frame);
    }
    // With a series of two statuses, grabs 0 and 1 take those and grab 2 falls back to grabStatus.
    return grabIndex < driverScript.grabStatusSeries.size() ? driverScript.grabStatusSeries[grabIndex]
                                                            : driverScript.grabStatus;
}

QCam_Err QCam_CloseCamera(QCam_Handle handle) {
    driverRecord.calls.push_back("close");
    driverRecord.handlesPassed.push_back(handle);
    driverRecord.cameraOpen = false;
    driverRecord.streaming = false;  // the close ends a stream, every buffer the caller's again
    driverRecord.heldNow.clear();
    return driverScript.closeStatus;
}

}  // extern "C"
