// Every way a run ends, and everything each front end says of one: one table.
#ifndef TAVIK_CORE_RUN_ENDS_H
#define TAVIK_CORE_RUN_ENDS_H

#include <stddef.h>

#include "exit_statuses.h"

// The steps whose failure ends the grab. A front end that tells its failures apart (the plug-in's
// error identifiers, Python's exceptions) goes by the step, never by the text, which may be reworded.
// A new step is an enumerator here, its end in RunEnd and its row in the table (run_ends.cpp).
enum GrabStep {
    grabStepNone,  // no step failed
    grabStepLoad,
    grabStepList,
    grabStepOpen,
    grabStepInfo,
    grabStepAllocation,
    grabStepSettings,  // the driver refused a setting; the camera is closed
    grabStepCount
};

// Every way a run of a front end ends: the sequence's ends (a failed step, no camera, ...), and
// what the front ends find around it (a refused argument, a save that failed, ...). A front end
// hands the end on as this value, never as its text. A new end is an enumerator here and its row in
// the table; a front end that names ends (the Python package) gets it from the table.
enum RunEnd {
    // A step failed, one end for each GrabStep but grabStepNone, in its order.
    runEndLoadFailed,
    runEndListFailed,
    runEndOpenFailed,
    runEndInfoFailed,
    runEndAllocationFailed,
    runEndSettingsFailed,
    // The sequence's other ends.
    runEndNoCamera,
    runEndCameraInUse,
    runEndNoSuchCamera,
    runEndSettingsNotSupported,
    runEndFramesHandedBack,
    runEndListed,
    // What a front end finds around the sequence.
    runEndGrabOrCloseFailed,  // the frames were handed back, but a grab or the close failed
    runEndEmptyFrame,         // python3 -m tavik_grab: a frame without pixels
    runEndBadArgument,
    runEndFileExists,         // a save to an existing file, overwriting not asked for
    runEndSaveFailed,
    runEndReportNotWritten,   // the console: standard output closed or full
    runEndInterrupted,        // the console: a recording or a watch stopped by Ctrl-C
    runEndMatrixFailed,       // the plug-in: the host gave no matrix or struct
    runEndForked,             // Python: a process forked while another thread grabbed
    runEndAnswered,           // the console and python3 -m tavik_grab: --help or --version answered
    // A camera session's (camera_session.h).
    runEndSessionOpened,      // the camera is open, the session holds it
    runEndBadSession,         // a handle that names no open session: closed, or never opened
    runEndStreamRunning,      // asked what the session's running stream excludes (a grab, a second start)
    runEndNotStreaming,       // asked for frames of a session whose stream is not running
    runEndStreamFailed,       // the stream's start failed, or its thread ended early (the camera gone)
    runEndTimedOut,           // the frames asked did not come within the call's timeout
    runEndFeatureFailed,      // the driver refused to read, list or execute a feature
    runEndFeatureNotSupported,// the driver has no function to read, list or execute features
    runEndCount
};

// One row of the table: what every front end calls one end. A null text, identifier or exception
// says that the end has none: its text is made when it happens (the camera's number, the file's
// name), the plug-in raises no error for it, Python raises nothing of its own for it.
struct RunEndRow {
    RunEnd end;
    GrabStep step;           // the step that failed; grabStepNone for every other end
    const char *name;        // the end's name, as the Python extension hands it to the package: the
                             // step's ("load", "list", "open", "info", "allocation", "settings"),
                             // else "no_camera", "in_use" and so on
    const char *text;        // what the front ends say, as they print it: with its line end where the
                             // plug-in or the console print it (for the settings' failure, the text
                             // without the driver's reason; see grab_sequence.cpp)
    const char *identifier;  // the plug-in's error identifier, "tavik_grab:loadFailed" and so on
    const char *exception;   // the Python exception class raised for it, "LoadError" and so on
    const char *pythonStep;  // that exception's .step ("list" for no camera); null: None
    int exitStatus;          // the console's and python3 -m tavik_grab's (RunExitStatus); exitNone
                             // for an end neither of them reaches
};

// The row of end; null for runEndCount and anything out of range.
const RunEndRow *runEndRow(RunEnd end);

// The rows in the order of RunEnd, for a front end that lists them all (the Python package's table
// of ends, written from this at build time).
const RunEndRow *runEndRows(size_t *rowCount);

// The end of a failure of step; runEndCount for grabStepNone and anything out of range.
RunEnd runEndOfStep(GrabStep step);

// How the sequence's run ended, as an end of the table: its failed step's for a failure (runEndCount
// when none is named), runEndFramesHandedBack whenever the frames came back.
struct GrabOutcome;
RunEnd runEndOfOutcome(const GrabOutcome *outcome);

// The exit status of end; exitNone for an end that neither command reaches and for runEndCount.
int runEndExitStatus(RunEnd end);

// The message that a failure of step hands to fail. Null for grabStepNone and anything out of range.
const char *grabFailureMessage(GrabStep step);

#endif
