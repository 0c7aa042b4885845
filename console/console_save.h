// The console's --save: the checks before the driver is loaded, one frame saved, a series recorded.
#ifndef TAVIK_CONSOLE_CONSOLE_SAVE_H
#define TAVIK_CONSOLE_CONSOLE_SAVE_H

#include <stdint.h>

#include "console_options.h"
#include "grab_sequence.h"

// Before anything is loaded, the file opened (its writer's own temporary file made): consoleSaveProceed,
// or the exit status of a refusal, its line printed (an unknown extension, a series into a one-frame
// format, a build without saving: standard error, exit 2; an existing file, a folder that cannot be
// written, a temporary file that cannot be made: exit 5, also on standard error). outcome is the
// run's, read for its buffer's size and the opened camera.
enum { consoleSaveProceed = -1 };
int openConsoleSave(const ConsoleOptions *options, const GrabOutcome *outcome);

// A run that grabbed nothing: the opened file removed.
void abandonConsoleSave();

// Where a series to a file goes frame by frame: the request set up for it, and what the front end
// keeps during the run. Opaque to the console's grab; sized to hold the recording in place.
struct ConsoleRecording;

// Sets request up to record options->frameCount frames to the file openConsoleSave opened, in one
// frame's memory, reporting each frame through sink as it comes. Null: not in this build
// (openConsoleSave said so).
ConsoleRecording *startConsoleRecording(const ConsoleOptions *options, GrabRequest *request, MessageSink sink);

// After the run (camera closed, its buffer not yet released): the file finished. False: the save
// failed, said on standard error. interrupted: Ctrl-C stopped the series.
bool finishConsoleRecording(ConsoleRecording *recording, QCam_Err closeStatus, bool *interrupted);

// One frame, grabbed and reported, to the file openConsoleSave opened. False: the save failed, said
// on standard error.
bool saveConsoleFrame(const CameraFrame *frame, const GrabOutcome *outcome, QCam_Err grabStatus);

#endif
