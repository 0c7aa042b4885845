// Load the driver, list the cameras, open the chosen one, ask the image size, grab the frames, close.
#include "grab_sequence.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "driver_calls.h"
#include "driver_extensions.h"
#include "grab_phases.h"
#include "status_report.h"
#include "stream_frames.h"

namespace {

// The texts the sequence prints, named once for the printing and for the bound of what it prints.
constexpr char bannerText[] = "tavik_grab\n";
constexpr char alreadyLoadedText[] = "QCamDriver already loaded...\n";
constexpr char cameraCountFormat[] = "Found %d cameras.\n";
constexpr char cameraEntryFormat[] = "Found camera (%d)\n cameraId: %d\n cameraType: %d\n uniqueId: %d\n isOpen: %d\n\n";
constexpr char inUseText[] = "tavikmex_grab: Camera seems to be in use.";
constexpr char tooLargeFormat[] = "tavik_grab: %u frames of %u bytes are more than one buffer can hold.\n";
constexpr char addressChangedText[] =
    "tavik_grab: The driver changed the frame buffer address; the buffer it was given is kept.\n";
constexpr char closeFailedText[] = "tavik_grab: Failed to close camera.\n";
constexpr char settingsFailedFormat[] = "tavik_grab: Failed to apply camera settings: %s.\n";
constexpr size_t noSuchCameraBytes = 96;  // "No camera with uniqueId" and 20 digits, with room to spare
// The settings' failure with the longest reason (its "%s" replaced), and every other text fail gets;
// the table's texts are checked where they are written (run_ends.cpp).
static_assert(sizeof settingsFailedFormat - 2 + grabSettingsReasonBytes - 1 <= grabFailureTextBytes, "fits");
static_assert(noSuchCameraBytes <= grabFailureTextBytes, "fits");


// Used after the grabs and also where the run is abandoned after the open: a camera left open
// stays locked for every later grab in the same host session.
QCam_Err closeCameraReporting(const GrabFrontEnd *frontEnd, QCam_Handle handle) {
    return closeOpenedCamera(frontEnd->sink, handle);
}

// The end and step are set before fail is called: a fail that does not return reads them there.
bool endWithFailure(const GrabFrontEnd *frontEnd, GrabStep step, QCam_Err status, GrabOutcome *outcome) {
    outcome->end = grabEndedByFailure;
    outcome->failedStep = step;
    outcome->failedStatus = status;
    frontEnd->fail(frontEnd->context, grabFailureMessage(step));
    return false;
}

bool endWithSettingsNotSupported(const GrabFrontEnd *frontEnd, GrabOutcome *outcome) {
    outcome->end = grabSettingsNotSupported;
    frontEnd->fail(frontEnd->context, runEndRow(runEndSettingsNotSupported)->text);
    return false;
}

// Applies the request's settings to the open camera. On a refusal the camera is closed and the grab
// ends at grabStepSettings, with the driver's message (made safe to print) in fail's text.
bool applySettings(const GrabFrontEnd *frontEnd, QCam_Handle handle, const char *settings, GrabOutcome *outcome) {
    char message[grabFailureTextBytes];
    QCam_Err status = applyCameraSettings(frontEnd->sink, handle, settings, message, sizeof message);
    if (status == qerrSuccess) {
        return true;
    }
    closeCameraReporting(frontEnd, handle);
    outcome->end = grabEndedByFailure;
    outcome->failedStep = grabStepSettings;
    outcome->failedStatus = status;
    frontEnd->fail(frontEnd->context, message);
    return false;
}

// fail receives one message; the chosen camera's number is part of it, so it is formatted here.
bool endWithNoSuchCamera(const GrabFrontEnd *frontEnd, const GrabRequest *request, GrabOutcome *outcome) {
    char message[noSuchCameraBytes];
    if (request->choice == chooseUniqueId) {
        snprintf(message, sizeof message, "tavik_grab: No camera with uniqueId %lld.\n",
                      static_cast<long long>(request->uniqueId));
    } else {
        unsigned long long number =
            static_cast<unsigned long long>(request->cameraPosition) + request->cameraNumberBase;
        snprintf(message, sizeof message, "tavik_grab: No camera %llu in the list.\n", number);
    }
    outcome->end = grabNoSuchCamera;
    frontEnd->fail(frontEnd->context, message);
    return false;
}

// The list position a request chooses, or listedCount when no listed camera matches.
uint32_t choosePosition(const GrabRequest *request, const CameraListEntry *cameras, uint32_t listedCount) {
    switch (request->choice) {
    case chooseListPosition:
        return request->cameraPosition < listedCount ? request->cameraPosition : listedCount;
    case chooseUniqueId:
        for (uint32_t position = 0; position < listedCount; ++position) {
            if (cameras[position].uniqueId == request->uniqueId) {
                return position;
            }
        }
        return listedCount;
    case chooseFirstCamera:
        break;
    }
    return 0;
}

// frames x imageSize in size_t, refused when it does not fit (only a 32-bit process has such a total).
bool seriesBytes(uint32_t frameCount, uint32_t imageSize, size_t *total) {
    if (imageSize != 0 && frameCount > SIZE_MAX / imageSize) {
        return false;
    }
    *total = static_cast<size_t>(frameCount) * imageSize;
    return true;
}

}  // namespace

int discardMessage(const char *, ...) {
    return 0;
}

namespace {

size_t printedLength(const char *format, int number) {
    int length = snprintf(nullptr, 0, format, number);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

size_t grabSequenceTextBytes(GrabTextPart part) {
    const size_t status = longestStatusReport();
    if (part == grabTextsPerFrame) {
        return streamTextBytes(grabTextsPerFrame) + strlen(addressChangedText);
    }
    const int widest = INT32_MIN;
    int entry = snprintf(nullptr, 0, cameraEntryFormat, widest, widest, widest, widest, widest);
    int tooLarge = snprintf(nullptr, 0, tooLargeFormat, unsigned{UINT32_MAX}, unsigned{UINT32_MAX});
    size_t bytes = strlen(bannerText);
    bytes += strlen(alreadyLoadedText) > status ? strlen(alreadyLoadedText) : status;  // the load
    bytes += status;                                                                   // the list
    bytes += printedLength(cameraCountFormat, widest);
    bytes += qcamListCapacity * static_cast<size_t>(entry > 0 ? entry : 0);
    bytes += strlen(inUseText) + status;                                               // open, or in use
    bytes += status;                                                                   // the settings
    bytes += status + static_cast<size_t>(tooLarge > 0 ? tooLarge : 0);                // info, allocation
    bytes += streamTextBytes(grabTextsOutsideFrames);                                  // the stream's end
    bytes += status + strlen(closeFailedText);                                         // the close
    return bytes;
}

size_t grabSequenceTextCount(GrabTextPart part) {
    if (part == grabTextsPerFrame) {
        return streamTextCount(grabTextsPerFrame) + 1;  // the grab's status and failure, a changed address
    }
    // Banner, load, list status, count, ten entries, in use or open status, settings status, info
    // status, too large, the stream's end, close status, close failure.
    return 1 + 1 + 1 + 1 + qcamListCapacity + 1 + 1 + 1 + 1 + streamTextCount(grabTextsOutsideFrames) + 1 + 1;
}

bool runGrabSequence(const GrabFrontEnd *frontEnd, const GrabRequest *request, CameraFrame *frames,
                     GrabOutcome *outcome) {
    const GrabRequest defaultRequest{};
    if (request == nullptr) {
        request = &defaultRequest;
    }
    GrabOutcome unused{};
    if (outcome == nullptr) {
        outcome = &unused;
    }
    QCam_Handle handle = 0;
    uint32_t imageSize = 0;
    if (!openChosenCamera(frontEnd, request, outcome, &handle, &imageSize)) {
        return false;
    }
    if (!acquireFrames(frontEnd, request, handle, imageSize, frames, outcome, true)) {
        return false;
    }
    outcome->closeStatus = closeCameraReporting(frontEnd, handle);
    return true;
}

QCam_Err closeOpenedCamera(MessageSink sink, QCam_Handle handle) {
    QCam_Err status = driverCloseCamera(handle);
    if (reportCameraStatus(sink, status) != 0) {
        sink("%s", closeFailedText);
    }
    return status;
}

bool hasSettings(const char *settings) {
    if (settings == nullptr) {
        return false;
    }
    for (; *settings != '\0'; ++settings) {
        if (*settings != ' ') {
            return true;
        }
    }
    return false;
}

QCam_Err applyCameraSettings(MessageSink sink, QCam_Handle handle, const char *settings, char *message,
                             size_t messageSize) {
    char reason[grabSettingsReasonBytes];
    reason[0] = '\0';
    QCam_Err status = driverApplySettings(findDriverExtensions(), handle, settings, reason, sizeof reason);
    if (reportCameraStatus(sink, status) == 0) {
        return status;
    }
    reason[sizeof reason - 1] = '\0';  // a driver that filled the buffer without a terminator
    size_t length = 0;
    for (; reason[length] != '\0'; ++length) {
        unsigned char c = static_cast<unsigned char>(reason[length]);
        if (c < ' ' || c == 0x7f) {
            reason[length] = ' ';
        }
    }
    while (length > 0 && (reason[length - 1] == '.' || reason[length - 1] == ' ')) {
        reason[--length] = '\0';
    }
    if (length == 0) {
        snprintf(message, messageSize, "%s", grabFailureMessage(grabStepSettings));
    } else {
        snprintf(message, messageSize, settingsFailedFormat, reason);
    }
    return status;
}

bool openChosenCamera(const GrabFrontEnd *frontEnd, const GrabRequest *request, GrabOutcome *outcome,
                      QCam_Handle *openedHandle, uint32_t *openedImageSize) {
    *outcome = GrabOutcome{};
    outcome->end = grabEndedByFailure;
    MessageSink sink = frontEnd->sink;
    MessageSink progress = request->progress != nullptr ? request->progress : sink;

    progress("%s", bannerText);

    QCam_Err status = driverLoad();
    // A driver a session of this process loaded is this process' own: a grab beside it uses it.
    if (status == qerrDriverAlreadyLoaded && (frontEnd->acceptLoadedDriver || openCameraSessionCount() > 0)) {
        progress("%s", alreadyLoadedText);
    } else if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepLoad, status, outcome);
    }
    // Looked up only now, in the driver just loaded; a request that lists only never opens a camera.
    const bool settingsAsked = !request->listOnly && hasSettings(request->settings);
    if (settingsAsked && findDriverExtensions()->applySettings == nullptr) {
        return endWithSettingsNotSupported(frontEnd, outcome);
    }

    CameraListEntry *cameras = outcome->cameras;
    uint32_t cameraCount = qcamListCapacity;
    status = driverListCameras(cameras, &cameraCount);
    if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepList, status, outcome);
    }

    progress(cameraCountFormat, static_cast<int>(cameraCount));
    // A driver may claim more cameras than the list holds; only the entries it could fill are read.
    uint32_t listedCount = cameraCount < qcamListCapacity ? cameraCount : static_cast<uint32_t>(qcamListCapacity);
    outcome->cameraCount = cameraCount;
    outcome->listedCount = listedCount;
    for (uint32_t index = 0; index < listedCount; ++index) {
        const CameraListEntry &entry = cameras[index];
        progress(cameraEntryFormat, static_cast<int>(index), entry.cameraId, entry.cameraType, entry.uniqueId, entry.isOpen);
    }

    if (request->listOnly) {
        outcome->end = grabListed;
        return false;
    }
    if (cameraCount == 0) {
        outcome->end = grabNoCamera;
        return false;
    }
    uint32_t position = choosePosition(request, cameras, listedCount);
    if (position >= listedCount) {
        return endWithNoSuchCamera(frontEnd, request, outcome);
    }
    const CameraListEntry &chosen = cameras[position];
    // A camera a session of this process holds is in use, whatever the driver lists of it.
    if (chosen.isOpen != 0 || cameraOpenInSession(chosen.cameraId)) {
        sink("%s", inUseText);
        outcome->end = grabCameraInUse;
        return false;
    }

    QCam_Handle handle = 0;
    status = driverOpenCamera(chosen.cameraId, &handle);
    if (reportCameraStatus(sink, status) != 0) {
        return endWithFailure(frontEnd, grabStepOpen, status, outcome);
    }
    outcome->openedCamera = chosen;
    outcome->openedPosition = position;

    if (settingsAsked && !applySettings(frontEnd, handle, request->settings, outcome)) {
        return false;
    }

    uint32_t imageSize = 0;
    status = driverGetInfo(handle, qcamInfoImageSize, &imageSize);
    if (reportCameraStatus(sink, status) != 0) {
        closeCameraReporting(frontEnd, handle);
        return endWithFailure(frontEnd, grabStepInfo, status, outcome);
    }
    *openedHandle = handle;
    *openedImageSize = imageSize;
    return true;
}

bool acquireFrames(const GrabFrontEnd *frontEnd, const GrabRequest *request, QCam_Handle handle, uint32_t imageSize,
                   CameraFrame *frames, GrabOutcome *outcome, bool closeOnFailure) {
    MessageSink sink = frontEnd->sink;
    const uint32_t frameCount = request->frameCount > 0 ? request->frameCount : 1;
    // One block for the whole series, so that a front end has one buffer to hold and release.
    const DriverExtensions *extensions = findDriverExtensions();
    const bool stream = runTakesStream(request, frameCount, extensions);
    const uint32_t framesInBuffer = framesInRunBuffer(request, frameCount, stream);
    size_t totalBytes = 0;
    void *buffer = nullptr;
    if (!seriesBytes(framesInBuffer, imageSize, &totalBytes)) {
        sink(tooLargeFormat, static_cast<unsigned>(frameCount), static_cast<unsigned>(imageSize));
    } else {
        buffer = frontEnd->allocZeroed(frontEnd->context, totalBytes);
    }
    if (buffer == nullptr) {
        if (closeOnFailure) {
            closeCameraReporting(frontEnd, handle);
        }
        return endWithFailure(frontEnd, grabStepAllocation, qerrSuccess, outcome);
    }
    outcome->allocatedSize = imageSize;
    outcome->buffer = buffer;
    outcome->bufferBytes = totalBytes;
    // A recording's one record points at the start of its buffer (the ring's first on a stream).
    const uint32_t records = request->reuseOneFrameBuffer ? 1 : frameCount;
    for (uint32_t k = 0; k < records; ++k) {
        frames[k].pBuffer = static_cast<unsigned char *>(buffer) + static_cast<size_t>(k) * imageSize;
        frames[k].bufferSize = imageSize;
    }

    if (stream) {
        takeStreamFrames(frontEnd, request, extensions, handle, frames, imageSize, frameCount, outcome);
        outcome->end = grabFrameHandedBack;
        return true;
    }
    for (uint32_t k = 0; k < frameCount; ++k) {
        CameraFrame *frame = request->reuseOneFrameBuffer ? &frames[0] : &frames[k];
        // Every grab starts from what the first one had: zero pixels and a record the driver has
        // not filled, so that a failed grab hands on nothing of the frame before it.
        if (request->reuseOneFrameBuffer && k > 0) {
            memset(buffer, 0, imageSize);
            *frame = CameraFrame{};
            frame->pBuffer = buffer;
            frame->bufferSize = imageSize;
        }
        void *part = frame->pBuffer;
        QCam_Err grabStatus = driverGrabFrame(handle, frame);
        ++outcome->framesGrabbed;
        noteFrameStatus(sink, request, k, grabStatus, outcome);
        if (request->frameStamps != nullptr) {
            request->frameStamps[k] = FrameStamp{};  // one acquisition per frame: nothing beyond the record
        }
        // The buffer is the front end's to read and release: a driver that rewrote the pointer must
        // not make it free or read memory it never allocated.
        if (frame->pBuffer != part) {
            sink("%s", addressChangedText);
            frame->pBuffer = part;
        }
        if (request->afterFrame != nullptr) {
            const TakenFrame seen{k, frame, grabStatus, FrameStamp{}, false};
            if (!request->afterFrame(request->afterFrameContext, &seen)) {
                outcome->stopped = k + 1 < frameCount;
                break;
            }
        }
    }
    outcome->end = grabFrameHandedBack;
    return true;
}
