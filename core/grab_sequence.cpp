// Load the driver, list the cameras, open the first, ask the image size, grab one frame, close.
#include "grab_sequence.h"

#include "status_report.h"

namespace {

// Used after the grab and also where the grab is abandoned after the open: a camera left open
// stays locked for every later grab in the same host session.
QCam_Err closeCameraReporting(const GrabFrontEnd *frontEnd, QCam_Handle handle) {
    QCam_Err status = QCam_CloseCamera(handle);
    if (reportCameraStatus(frontEnd->sink, status) != 0) {
        frontEnd->sink("%s", "tavik_grab: Failed to close camera.\n");
    }
    return status;
}

// The step is in the outcome before fail runs: a fail that does not return reads it there.
bool endWithFailure(const GrabFrontEnd *frontEnd, GrabStep step, GrabOutcome *outcome) {
    outcome->end = grabEndedByFailure;
    outcome->failedStep = step;
    frontEnd->fail(grabFailureMessage(step));
    return false;
}

}  // namespace

const char *grabFailureMessage(GrabStep step) {
    switch (step) {
    case grabStepLoad:
        return "tavik_grab: Failed to load camera driver.\n";
    case grabStepList:
        return "tavik_grab: Failed to list available cameras.\n";
    case grabStepOpen:
        return "tavik_grab: Failed to open camera.\n";
    case grabStepInfo:
        return "tavik_grab: Failed to get camera info.\n";
    case grabStepAllocation:
        return "tavik_grab: Failed to allocate frame buffer.\n";
    default:
        return nullptr;
    }
}

bool runGrabSequence(const GrabFrontEnd *frontEnd, CameraFrame *frame, GrabOutcome *outcome) {
    GrabOutcome unused{};
    if (outcome == nullptr) {
        outcome = &unused;
    }
    *outcome = GrabOutcome{grabEndedByFailure, grabStepNone, 0, qerrSuccess, qerrSuccess, CameraListEntry{}};
    MessageSink sink = frontEnd->sink;

    sink("%s", "tavik_grab\n");

    QCam_Err status = QCam_LoadDriver();
    if (status == qerrDriverAlreadyLoaded && frontEnd->acceptLoadedDriver) {
        sink("%s", "QCamDriver already loaded...\n");
    } else if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepLoad, outcome);
    }

    CameraListEntry cameras[qcamListCapacity] = {};
    uint32_t cameraCount = qcamListCapacity;
    status = QCam_ListCameras(cameras, &cameraCount);
    if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepList, outcome);
    }

    sink("Found %d cameras.\n", static_cast<int>(cameraCount));
    // A driver may claim more cameras than the list holds; only the entries it could fill are read.
    uint32_t listedCount = cameraCount < qcamListCapacity ? cameraCount : static_cast<uint32_t>(qcamListCapacity);
    for (uint32_t index = 0; index < listedCount; ++index) {
        const CameraListEntry &entry = cameras[index];
        sink("Found camera (%d)\n cameraId: %d\n cameraType: %d\n uniqueId: %d\n isOpen: %d\n\n",
             static_cast<int>(index), entry.cameraId, entry.cameraType, entry.uniqueId, entry.isOpen);
    }

    if (cameraCount == 0) {
        outcome->end = grabNoCamera;
        return false;
    }
    if (cameras[0].isOpen != 0) {
        sink("%s", "tavikmex_grab: Camera seems to be in use.");
        outcome->end = grabCameraInUse;
        return false;
    }

    QCam_Handle handle = 0;
    status = QCam_OpenCamera(cameras[0].cameraId, &handle);
    if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepOpen, outcome);
    }
    outcome->openedCamera = cameras[0];

    uint32_t imageSize = 0;
    status = QCam_GetInfo(handle, qcamInfoImageSize, &imageSize);
    if (reportCameraStatus(sink, status) != 0) {
        closeCameraReporting(frontEnd, handle);
        return endWithFailure(frontEnd, grabStepInfo, outcome);
    }

    void *buffer = frontEnd->allocZeroed(imageSize);
    if (buffer == nullptr) {
        closeCameraReporting(frontEnd, handle);
        return endWithFailure(frontEnd, grabStepAllocation, outcome);
    }
    frame->pBuffer = buffer;
    frame->bufferSize = imageSize;
    outcome->allocatedSize = imageSize;

    outcome->grabStatus = QCam_GrabFrame(handle, frame);
    if (reportCameraStatus(sink, outcome->grabStatus) != 0) {
        sink("%s", "tavik_grab: Failed to grab frame.\n");
    }
    // The buffer is the front end's to read and release: a driver that rewrote the pointer must not
    // make it free or read memory it never allocated.
    if (frame->pBuffer != buffer) {
        sink("%s", "tavik_grab: The driver changed the frame buffer address; the buffer it was given is kept.\n");
        frame->pBuffer = buffer;
    }
    outcome->closeStatus = closeCameraReporting(frontEnd, handle);

    outcome->end = grabFrameHandedBack;
    return true;
}
