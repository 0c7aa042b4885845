// A camera kept open between calls: the process' sessions, their open and close, grabs on them and their features.
#include "camera_session.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "driver_calls.h"
#include "grab_phases.h"
#include "session_record.h"
#include "status_report.h"

#ifdef _WIN32
#  ifndef _WIN32_WINNT
// windows.h declares the SRW locks used below only from this Windows level on, so the level has to
// be set before the include.
#    define _WIN32_WINNT 0x0600
#  endif
#  include <windows.h>
#else
#  include <pthread.h>
#endif

namespace {

// Keeps cameras open across calls. openCameraSession allocates a record, opens the camera and
// enters the record in a locked table shared by the process; grabs and feature calls then use the
// handle kept in the record. closeCameraSession takes the record out of the table, stops its
// stream, closes the camera and frees it. Results go back through the caller's GrabOutcome or
// SessionFailure. The lock guards the table's places and ids, not the use of a session, so callers
// must not close a session that another thread is still using.
constexpr char notSupportedFormat[] = "tavik_grab: The camera driver cannot %s features: it has no %s.\n";
constexpr char featureFailedFormat[] = "tavik_grab: Failed to %s camera feature: %s.\n";
constexpr char listFailedText[] = "tavik_grab: Failed to list camera features.\n";
constexpr char timedOutFormat[] = "tavik_grab: No frame came within %u ms.\n";
constexpr char someCameFormat[] = "tavik_grab: %u of %u frames came within %u ms.\n";
constexpr char streamEndedFormat[] = "tavik_grab: The camera's stream ended after %llu frames: %s.\n";
constexpr char softwareTrigger[] = "TriggerSoftware";
enum { featureNameShown = 64 };
// Stops the build when the reason buffer grows without the failure text that has to take it in.
static_assert(sizeof featureFailedFormat + grabSettingsReasonBytes <= grabFailureTextBytes, "fits");

// The process' open sessions, by id, under a lock of their own: sessions are opened and closed from
// any thread. Ids count on from 1 and are never given again.
struct SessionTable {
#ifdef _WIN32
    SRWLOCK lock = SRWLOCK_INIT;
#else
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
#endif
    CameraSession *open[cameraSessionCapacity] = {};
    uint32_t lastId = 0;
};

SessionTable table;

void lockTable() {
#ifdef _WIN32
    AcquireSRWLockExclusive(&table.lock);
#else
    pthread_mutex_lock(&table.lock);
#endif
}

void unlockTable() {
#ifdef _WIN32
    ReleaseSRWLockExclusive(&table.lock);
#else
    pthread_mutex_unlock(&table.lock);
#endif
}

// Takes a place in the table for session, with its id: false when every place is taken.
bool enterSession(CameraSession *session) {
    lockTable();
    bool entered = false;
    for (CameraSession *&place : table.open) {
        if (place == nullptr) {
            place = session;
            // Written under the same lock as the place, so that findCameraSession cannot meet an
            // entered session whose id is still 0. The counter moves only when a place was found;
            // a full table uses up no id.
            session->id = ++table.lastId;
            entered = true;
            break;
        }
    }
    unlockTable();
    return entered;
}

// Matches by address, so a session that has no place in the table changes nothing.
void leaveSession(const CameraSession *session) {
    lockTable();
    for (CameraSession *&place : table.open) {
        if (place == session) {
            place = nullptr;
        }
    }
    unlockTable();
}

// The driver's message made one printable line, without its closing stops: untrusted text.
void cleanReason(char *reason, size_t size) {
    // The loop below stops only at a zero, and the driver may have filled the buffer to its last
    // byte. size must be at least 1.
    reason[size - 1] = '\0';
    size_t length = 0;
    for (; reason[length] != '\0'; ++length) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as negative and
        // turn into spaces.
        unsigned char c = static_cast<unsigned char>(reason[length]);
        if (c < ' ' || c == 0x7f) {
            reason[length] = ' ';
        }
    }
    // Runs after the replacement, so a closing line break, by now a space, goes too: "Out of
    // range.\r\n" becomes "Out of range", and the format adds its own stop. A reason of nothing
    // but stops and blanks ends up empty, which featureRefused takes as none given.
    while (length > 0 && (reason[length - 1] == '.' || reason[length - 1] == ' ')) {
        reason[--length] = '\0';
    }
}

// A refusal of the driver's, in featureFailedFormat: its reason, or the feature's name and status
// where it gave none.
void featureRefused(SessionFailure *failure, const char *verb, const char *name, QCam_Err status, char *reason,
                    size_t reasonSize) {
    cleanReason(reason, reasonSize);
    if (reason[0] != '\0') {
        setSessionFailure(failure, runEndFeatureFailed, status, featureFailedFormat, verb, reason);
        return;
    }
    // The precision caps the name at 64 bytes; the 32 beyond it hold ": status " (9), a 32-bit
    // number (11 at most) and the terminating zero. The name is cleaned as well, since it may come
    // from outside with control characters in it.
    char shown[featureNameShown + 32];
    snprintf(shown, sizeof shown, "%.*s: status %d", static_cast<int>(featureNameShown), name, static_cast<int>(status));
    cleanReason(shown, sizeof shown);
    setSessionFailure(failure, runEndFeatureFailed, status, featureFailedFormat, verb, shown);
}

bool notSupported(SessionFailure *failure, const char *verb, const char *function) {
    setSessionFailure(failure, runEndFeatureNotSupported, qerrNotSupported, notSupportedFormat, verb, function);
    return false;
}

// Overwrites all three fields, so that a record used again keeps nothing of an earlier failure;
// runEndCount stands for no failure.
void succeeded(SessionFailure *failure) {
    setSessionFailure(failure, runEndCount, qerrSuccess, "%s", "");
}

// Writes reason only when it answers true; sessionStreamEndFailure reads it only then.
bool endOfStream(const SessionStreamState *state, char *reason, size_t size) {
    switch (state->end) {
    case streamTakeFailed:
        if (state->status == qerrUnplugged) {
            snprintf(reason, size, "the camera is gone");
        } else {
            snprintf(reason, size, "a take failed with status %d", static_cast<int>(state->status));
        }
        return true;
    case streamQueueFailed:
        snprintf(reason, size, "the driver refused a buffer queued again (status %d)", static_cast<int>(state->status));
        return true;
    case streamWrongBuffer:
        snprintf(reason, size, "the driver handed back a buffer out of turn");
        return true;
    case streamTimedOut:
    case streamStartFailed:
    case streamRanToEnd:
    case streamStopFailed:
        break;
    }
    return false;
}

}  // namespace

// A null failure is accepted, for callers that want only the true or false. Text from the driver
// must be passed as an argument and not as format, or a percent sign in it would be read as a
// conversion. A text too long for the record is cut, and still terminated.
void setSessionFailure(SessionFailure *failure, RunEnd end, QCam_Err status, const char *format, ...) {
    if (failure == nullptr) {
        return;
    }
    failure->end = end;
    failure->status = status;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(failure->text, sizeof failure->text, format, arguments);
    va_end(arguments);
}

// Sees entered sessions only: a camera that openCameraSession is still opening does not count yet.
bool cameraOpenInSession(int32_t cameraId) {
    lockTable();
    bool open = false;
    for (const CameraSession *session : table.open) {
        open = open || (session != nullptr && session->camera.cameraId == cameraId);
    }
    unlockTable();
    return open;
}

uint32_t openCameraSessionCount(void) {
    lockTable();
    uint32_t count = 0;
    for (const CameraSession *session : table.open) {
        count += session != nullptr ? 1 : 0;
    }
    unlockTable();
    return count;
}

// Goes record, camera, table place, and each failure undoes the steps before it, so null leaves no
// session behind. request and outcome may be null and are then replaced by local defaults;
// frontEnd may not.
CameraSession *openCameraSession(const GrabFrontEnd *frontEnd, const GrabRequest *request, GrabOutcome *outcome) {
    const GrabRequest defaultRequest{};
    if (request == nullptr) {
        request = &defaultRequest;
    }
    GrabOutcome unused{};
    if (outcome == nullptr) {
        outcome = &unused;
    }
    // The record before the load: a session the heap cannot hold loads and opens nothing.
    CameraSession *session = static_cast<CameraSession *>(calloc(1, sizeof(CameraSession)));
    if (session == nullptr) {
        *outcome = GrabOutcome{};
        outcome->end = grabEndedByFailure;
        outcome->failedStep = grabStepAllocation;
        frontEnd->fail(frontEnd->context, grabFailureMessage(grabStepAllocation));
        return nullptr;
    }
    // The session's request opens only: what a grab reads of it is the grabs' own.
    GrabRequest openOnly{};
    // Copied field by field; the rest stay zero. A new request field that matters for opening has
    // to be added here, or sessions will ignore it.
    openOnly.choice = request->choice;
    openOnly.cameraPosition = request->cameraPosition;
    openOnly.cameraNumberBase = request->cameraNumberBase;
    openOnly.uniqueId = request->uniqueId;
    openOnly.progress = request->progress;
    openOnly.settings = request->settings;
    QCam_Handle handle = 0;
    uint32_t imageSize = 0;
    if (!openChosenCamera(frontEnd, &openOnly, outcome, &handle, &imageSize)) {
        free(session);
        return nullptr;
    }
    // Filled in before enterSession, because other threads can find the session and compare its
    // cameraId as soon as it has a place.
    session->handle = handle;
    session->camera = outcome->openedCamera;
    session->imageSize = imageSize;
    if (!enterSession(session)) {
        // Only a driver listing more cameras than the table holds gets here: the camera is in use as
        // far as this process can have it.
        closeOpenedCamera(frontEnd->sink, handle);
        free(session);
        frontEnd->sink("%s", "tavikmex_grab: Camera seems to be in use.");
        outcome->end = grabCameraInUse;
        return nullptr;
    }
    outcome->end = grabCameraOpened;
    outcome->allocatedSize = imageSize;
    return session;
}

QCam_Err closeCameraSession(CameraSession *session, MessageSink sink) {
    if (session == nullptr) {
        return qerrSuccess;
    }
    // Out of the table first, so that findCameraSession no longer gives out a session being torn
    // down. The stream is stopped before the handle is closed, and the record is freed last
    // because both steps read it.
    leaveSession(session);
    stopCameraSessionStream(session, nullptr);
    // Without a sink to pass to closeOpenedCamera, the driver's close is called directly. Either
    // way the session is gone afterwards, even when the status is a failure.
    QCam_Err status = sink != nullptr ? closeOpenedCamera(sink, session->handle) : driverCloseCamera(session->handle);
    free(session);
    return status;
}

uint32_t closeEveryCameraSession(void) {
    uint32_t closed = 0;
    for (;;) {
        // One session a round, with the lock let go before the close: closeCameraSession takes the
        // same lock in leaveSession, and a thread must not take it twice. Each close empties a
        // place, so the loop ends once no other thread keeps opening sessions.
        lockTable();
        CameraSession *session = nullptr;
        for (CameraSession *open : table.open) {
            session = session != nullptr ? session : open;
        }
        unlockTable();
        if (session == nullptr) {
            return closed;
        }
        closeCameraSession(session, nullptr);
        ++closed;
    }
}

uint32_t abandonEveryCameraSession(void) {
    // The table's lock may be held by a thread the child does not have: read without it, made afresh.
    uint32_t forgotten = 0;
    for (const CameraSession *session : table.open) {
        forgotten += session != nullptr ? 1 : 0;
    }
    // Built anew in the same storage: a free lock, empty places and lastId 0, so ids in the child
    // start at 1 again. The session records are not freed here and their cameras are not closed.
    new (&table) SessionTable();
    resetDriverCallsAfterFork();
    return forgotten;
}

CameraSession *findCameraSession(uint32_t id) {
    // 0 is what a zeroed record holds before it is entered, so it names no session.
    if (id == 0) {
        return nullptr;
    }
    lockTable();
    CameraSession *found = nullptr;
    for (CameraSession *session : table.open) {
        found = found != nullptr ? found : (session != nullptr && session->id == id ? session : nullptr);
    }
    unlockTable();
    // The lock is already released: the pointer stays good only as long as the caller sees to it
    // that nobody closes the session meanwhile.
    return found;
}

uint32_t cameraSessionId(const CameraSession *session) {
    return session->id;
}

const CameraListEntry *cameraSessionCamera(const CameraSession *session) {
    return &session->camera;
}

uint32_t cameraSessionImageSize(const CameraSession *session) {
    return session->imageSize;
}

bool grabOnCameraSession(CameraSession *session, const GrabFrontEnd *frontEnd, const GrabRequest *request,
                         CameraFrame *frames, GrabOutcome *outcome) {
    const GrabRequest defaultRequest{};
    if (request == nullptr) {
        request = &defaultRequest;
    }
    GrabOutcome unused{};
    if (outcome == nullptr) {
        outcome = &unused;
    }
    *outcome = GrabOutcome{};
    outcome->openedCamera = session->camera;
    // Turned away before any setting is applied or frame asked for, so a refused grab leaves the
    // running stream undisturbed.
    if (session->stream != nullptr) {
        outcome->end = grabSessionBusy;
        frontEnd->fail(frontEnd->context, runEndRow(runEndStreamRunning)->text);
        return false;
    }
    // The answer for the failures that follow, which then add only their step and status; missing
    // support for settings replaces it with an end of its own.
    outcome->end = grabEndedByFailure;
    if (hasSettings(request->settings)) {
        if (findDriverExtensions()->applySettings == nullptr) {
            outcome->end = grabSettingsNotSupported;
            frontEnd->fail(frontEnd->context, runEndRow(runEndSettingsNotSupported)->text);
            return false;
        }
        char message[grabFailureTextBytes];
        QCam_Err status = applyCameraSettings(frontEnd->sink, session->handle, request->settings, message, sizeof message);
        if (status != qerrSuccess) {
            outcome->failedStep = grabStepSettings;
            outcome->failedStatus = status;
            frontEnd->fail(frontEnd->context, message);
            return false;
        }
        // Settings can change the size of an image, so it is asked for again before acquireFrames
        // is given it.
        uint32_t imageSize = 0;
        status = driverGetInfo(session->handle, qcamInfoImageSize, &imageSize);
        if (reportCameraStatus(frontEnd->sink, status) != 0) {
            outcome->failedStep = grabStepInfo;
            outcome->failedStatus = status;
            frontEnd->fail(frontEnd->context, grabFailureMessage(grabStepInfo));
            return false;
        }
        session->imageSize = imageSize;
    }
    return acquireFrames(frontEnd, request, session->handle, session->imageSize, frames, outcome, false);
}

bool getCameraSessionFeature(CameraSession *session, const char *name, char *value, uint32_t valueSize,
                             SessionFailure *failure) {
    const DriverExtensions *extensions = findDriverExtensions();
    if (extensions->getFeature == nullptr) {
        return notSupported(failure, "read", TAVIK_DRIVER_GET_FEATURE_NAME);
    }
    char reason[grabSettingsReasonBytes];
    // Emptied beforehand, because a driver may refuse without writing a reason; featureRefused
    // then falls back on the name and status.
    reason[0] = '\0';
    QCam_Err status = driverGetFeature(extensions, session->handle, name, value, valueSize, reason, sizeof reason);
    if (status != qerrSuccess) {
        featureRefused(failure, "read", name != nullptr ? name : "", status, reason, sizeof reason);
        return false;
    }
    // A driver that filled value to the brim may have left no terminating zero. With a valueSize
    // of 0 there is no byte to write.
    if (valueSize > 0) {
        value[valueSize - 1] = '\0';
    }
    succeeded(failure);
    return true;
}

bool setCameraSessionFeatures(CameraSession *session, const char *settings, SessionFailure *failure) {
    // Success is written first and each failure below replaces it, so a call without settings
    // succeeds and leaves the driver alone.
    succeeded(failure);
    if (!hasSettings(settings)) {
        return true;
    }
    if (findDriverExtensions()->applySettings == nullptr) {
        setSessionFailure(failure, runEndSettingsNotSupported, qerrNotSupported, "%s",
                          runEndRow(runEndSettingsNotSupported)->text);
        return false;
    }
    char message[grabFailureTextBytes];
    // The driver's progress lines are dropped here; what went wrong reaches the caller through
    // message.
    QCam_Err status = applyCameraSettings(discardMessage, session->handle, settings, message, sizeof message);
    if (status != qerrSuccess) {
        setSessionFailure(failure, runEndSettingsFailed, status, "%s", message);
        return false;
    }
    // While the session has a stream, its stored size is left as it was, so cameraSessionImageSize
    // goes on answering the size from before these settings.
    if (session->stream == nullptr) {
        uint32_t imageSize = 0;
        status = driverGetInfo(session->handle, qcamInfoImageSize, &imageSize);
        if (status != qerrSuccess) {
            setSessionFailure(failure, runEndInfoFailed, status, "%s", grabFailureMessage(grabStepInfo));
            return false;
        }
        session->imageSize = imageSize;
    }
    return true;
}

bool listCameraSessionFeatures(CameraSession *session, TavikFeature *features, uint32_t capacity, uint32_t *count,
                               SessionFailure *failure) {
    const DriverExtensions *extensions = findDriverExtensions();
    *count = 0;
    if (extensions->listFeatures == nullptr) {
        return notSupported(failure, "list", TAVIK_DRIVER_LIST_FEATURES_NAME);
    }
    QCam_Err status = driverListFeatures(extensions, session->handle, features, capacity, count);
    if (status != qerrSuccess) {
        *count = 0;
        setSessionFailure(failure, runEndFeatureFailed, status, "%s", listFailedText);
        return false;
    }
    // The driver may count more features than the array holds. Only entries inside the array are
    // terminated, while count is passed on as it came: with capacity 10 and 14 features, 10
    // entries are handled and count stays 14.
    const uint32_t filled = *count < capacity ? *count : capacity;
    for (uint32_t k = 0; k < filled; ++k) {
        features[k].name[sizeof features[k].name - 1] = '\0';
        features[k].unit[sizeof features[k].unit - 1] = '\0';
    }
    succeeded(failure);
    return true;
}

bool executeCameraSessionFeature(CameraSession *session, const char *name, SessionFailure *failure) {
    const DriverExtensions *extensions = findDriverExtensions();
    if (extensions->executeFeature == nullptr) {
        return notSupported(failure, "execute", TAVIK_DRIVER_EXECUTE_FEATURE_NAME);
    }
    // Null asks for the software trigger. The name is settled before the driver is called, so that
    // a refusal can show it too.
    if (name == nullptr) {
        name = softwareTrigger;
    }
    char reason[grabSettingsReasonBytes];
    reason[0] = '\0';
    QCam_Err status = driverExecuteFeature(extensions, session->handle, name, reason, sizeof reason);
    if (status != qerrSuccess) {
        featureRefused(failure, "execute", name, status, reason, sizeof reason);
        return false;
    }
    succeeded(failure);
    return true;
}

// The status is qerrSuccess because running out of time is no error of the driver's;
// runEndTimedOut alone tells it. With got 3, asked 10 and 500 ms the text reads "3 of 10 frames
// came within 500 ms"; with got 0 the number asked for is left out.
void sessionTimeoutFailure(uint32_t timeoutMs, uint32_t got, uint32_t asked, SessionFailure *failure) {
    if (got == 0) {
        setSessionFailure(failure, runEndTimedOut, qerrSuccess, timedOutFormat, static_cast<unsigned>(timeoutMs));
    } else {
        setSessionFailure(failure, runEndTimedOut, qerrSuccess, someCameFormat, static_cast<unsigned>(got),
                          static_cast<unsigned>(asked), static_cast<unsigned>(timeoutMs));
    }
}

bool sessionStreamEndFailure(const SessionStreamState *state, SessionFailure *failure) {
    // Room for the longest reason, the refused buffer's, which takes at most 62 bytes with an
    // eleven-character status and its zero.
    char reason[96];
    // failure is left untouched here, so the caller has to go by the answer before reading it.
    if (!endOfStream(state, reason, sizeof reason)) {
        return false;
    }
    setSessionFailure(failure, runEndStreamFailed, state->status, streamEndedFormat,
                      static_cast<unsigned long long>(state->delivered), reason);
    return true;
}
