// The table of every way a run ends: name, text, the plug-in's identifier, Python's exception, exit status.
#include "run_ends.h"

#include "driver_extensions.h"
#include "grab_sequence.h"

namespace {

// The longest text of the table that the sequence hands to fail, which must fit what a front end keeps.
constexpr char settingsNotSupportedText[] =
    "tavik_grab: The camera driver cannot apply settings: it has no " TAVIK_DRIVER_APPLY_SETTINGS_NAME ".\n";
static_assert(sizeof settingsNotSupportedText <= grabFailureTextBytes, "fits");

const RunEndRow ends[] = {
    {runEndLoadFailed, grabStepLoad, "load", "tavik_grab: Failed to load camera driver.\n", "tavik_grab:loadFailed",
     "LoadError", "load", exitGrabEndedByFailure},
    {runEndListFailed, grabStepList, "list", "tavik_grab: Failed to list available cameras.\n", "tavik_grab:listFailed",
     "ListError", "list", exitGrabEndedByFailure},
    {runEndOpenFailed, grabStepOpen, "open", "tavik_grab: Failed to open camera.\n", "tavik_grab:openFailed",
     "OpenError", "open", exitGrabEndedByFailure},
    {runEndInfoFailed, grabStepInfo, "info", "tavik_grab: Failed to get camera info.\n", "tavik_grab:infoFailed",
     "InfoError", "info", exitGrabEndedByFailure},
    {runEndAllocationFailed, grabStepAllocation, "allocation", "tavik_grab: Failed to allocate frame buffer.\n",
     "tavik_grab:allocationFailed", "AllocationError", "allocation", exitGrabEndedByFailure},
    {runEndSettingsFailed, grabStepSettings, "settings", "tavik_grab: Failed to apply camera settings.\n",
     "tavik_grab:settingsFailed", "SettingsError", "settings", exitGrabEndedByFailure},

    // The plug-in raises these two only for a caller who asked for an output; the console says nothing
    // more than the list (and the sequence's own "Camera seems to be in use").
    {runEndNoCamera, grabStepNone, "no_camera", "tavik_grab: No camera found.\n", "tavik_grab:noCamera",
     "NoCameraError", "list", exitNoUsableCamera},
    {runEndCameraInUse, grabStepNone, "in_use", "tavik_grab: The camera is in use by another program.\n",
     "tavik_grab:cameraInUse", "CameraInUseError", "open", exitNoUsableCamera},
    // "No camera N in the list." or "No camera with uniqueId U.", made by the sequence.
    {runEndNoSuchCamera, grabStepNone, "no_such_camera", nullptr, "tavik_grab:noSuchCamera", "NoSuchCameraError",
     "list", exitNoUsableCamera},
    {runEndSettingsNotSupported, grabStepNone, "settings_not_supported", settingsNotSupportedText,
     "tavik_grab:settingsNotSupported", "SettingsNotSupportedError", "settings", exitGrabEndedByFailure},
    {runEndFramesHandedBack, grabStepNone, "frames", nullptr, nullptr, nullptr, nullptr, exitFrameGrabbed},
    {runEndListed, grabStepNone, "listed", nullptr, nullptr, nullptr, nullptr, exitFrameGrabbed},

    // The frames come back all the same, each with its status: no error of the plug-in's or Python's.
    {runEndGrabOrCloseFailed, grabStepNone, "grab_or_close_failed", nullptr, nullptr, nullptr, nullptr,
     exitGrabOrCloseFailed},
    {runEndEmptyFrame, grabStepNone, "empty_frame", nullptr, nullptr, nullptr, nullptr, exitEmptyFrame},
    // Python raises a TypeError instead for an argument of the wrong type.
    {runEndBadArgument, grabStepNone, "bad_argument", nullptr, "tavik_grab:badArgument", "ValueError", nullptr,
     exitBadArgument},
    {runEndFileExists, grabStepNone, "file_exists", nullptr, nullptr, "FileExistsError", nullptr, exitSaveFailed},
    {runEndSaveFailed, grabStepNone, "save_failed", nullptr, nullptr, "SaveError", nullptr, exitSaveFailed},
    {runEndReportNotWritten, grabStepNone, "report_not_written",
     "tavik_grab: Could not write the report to standard output.\n", nullptr, nullptr, nullptr, exitReportNotWritten},
    // "Interrupted after N frames.", made by the console.
    {runEndInterrupted, grabStepNone, "interrupted", nullptr, nullptr, nullptr, nullptr, exitInterrupted},
    // The matrix, the list, the frame information or the version struct: each says which it was.
    {runEndMatrixFailed, grabStepNone, "matrix_failed", nullptr, "tavik_grab:matrixFailed", nullptr, nullptr,
     exitNone},
    {runEndForked, grabStepNone, "forked",
     "tavik_grab: This process was forked while another thread was grabbing: the driver's state is not to be "
     "trusted here; grab in the parent, or in a process started afresh.",
     nullptr, "GrabError", nullptr, exitGrabEndedByFailure},
    {runEndAnswered, grabStepNone, "answered", nullptr, nullptr, nullptr, nullptr, exitFrameGrabbed},

    // A camera session's. The texts left null are made when they happen: the feature's name and the
    // driver's reason, the timeout, how the stream ended (camera_session.cpp).
    {runEndSessionOpened, grabStepNone, "opened", nullptr, nullptr, nullptr, nullptr, exitFrameGrabbed},
    {runEndBadSession, grabStepNone, "bad_session",
     "tavik_grab: No such camera session: it was closed, or never opened.\n", "tavik_grab:badSession",
     "SessionClosedError", nullptr, exitNone},
    {runEndStreamRunning, grabStepNone, "stream_running",
     "tavik_grab: The camera's stream is running: stop it first.\n", "tavik_grab:streamRunning",
     "StreamRunningError", nullptr, exitNone},
    {runEndNotStreaming, grabStepNone, "not_streaming",
     "tavik_grab: The camera's stream is not running: start it first.\n", "tavik_grab:notStreaming",
     "NotStreamingError", nullptr, exitNone},
    {runEndStreamFailed, grabStepNone, "stream_failed", nullptr, "tavik_grab:streamFailed", "StreamError", nullptr,
     exitGrabOrCloseFailed},
    {runEndTimedOut, grabStepNone, "timed_out", nullptr, "tavik_grab:timedOut", "FrameTimeoutError", nullptr,
     exitGrabOrCloseFailed},
    {runEndFeatureFailed, grabStepNone, "feature_failed", nullptr, "tavik_grab:featureFailed", "FeatureError",
     nullptr, exitGrabEndedByFailure},
    {runEndFeatureNotSupported, grabStepNone, "feature_not_supported", nullptr, "tavik_grab:featureNotSupported",
     "FeatureNotSupportedError", nullptr, exitGrabEndedByFailure},
};
const size_t endCount = sizeof ends / sizeof ends[0];
static_assert(endCount == runEndCount, "one row for every end");
static_assert(runEndSettingsFailed - runEndLoadFailed == grabStepSettings - grabStepLoad,
              "the steps' ends in the order of the steps");

}  // namespace

const RunEndRow *runEndRow(RunEnd end) {
    if (end < 0 || end >= runEndCount) {
        return nullptr;
    }
    return &ends[end];
}

const RunEndRow *runEndRows(size_t *rowCount) {
    *rowCount = endCount;
    return ends;
}

RunEnd runEndOfStep(GrabStep step) {
    if (step <= grabStepNone || step >= grabStepCount) {
        return runEndCount;
    }
    return static_cast<RunEnd>(runEndLoadFailed + (step - grabStepLoad));
}

RunEnd runEndOfOutcome(const GrabOutcome *outcome) {
    switch (outcome->end) {
    case grabEndedByFailure: return runEndOfStep(outcome->failedStep);
    case grabNoCamera: return runEndNoCamera;
    case grabCameraInUse: return runEndCameraInUse;
    case grabFrameHandedBack: return runEndFramesHandedBack;
    case grabNoSuchCamera: return runEndNoSuchCamera;
    case grabListed: return runEndListed;
    case grabSettingsNotSupported: return runEndSettingsNotSupported;
    case grabCameraOpened: return runEndSessionOpened;
    case grabSessionBusy: return runEndStreamRunning;
    }
    return runEndCount;
}

int runEndExitStatus(RunEnd end) {
    const RunEndRow *row = runEndRow(end);
    return row != nullptr ? row->exitStatus : exitNone;
}

const char *grabFailureMessage(GrabStep step) {
    const RunEndRow *row = runEndRow(runEndOfStep(step));
    return row != nullptr ? row->text : nullptr;
}
