// The identifiers that the plug-in's errors carry, and the calls that raise them.
#ifndef TAVIK_MATLAB_GRAB_ERRORS_H
#define TAVIK_MATLAB_GRAB_ERRORS_H

#include "grab_sequence.h"

// The identifier of a failure of step (tavik_grab:loadFailed, listFailed, openFailed, settingsFailed,
// infoFailed, allocationFailed); tavik_grab:failed for grabStepNone or a step out of range, so that a script
// never sees none.
const char *grabStepIdentifier(GrabStep step);

// Ends the call with the host's error: message as its text, unchanged, and the step's identifier.
// Does not return in a host.
void raiseStepFailure(GrabStep step, const char *message);

// The same for the plug-in's own failures past the grab, a host that gives back no matrix or struct
// instead of ending the call: tavik_grab:matrixFailed.
void raiseMatrixFailure(const char *message);

// The call's own refusals and the cameras it could not use, each with its identifier and message:
// an input it does not accept (tavik_grab:badArgument, message as given), a chosen camera not in the
// list (tavik_grab:noSuchCamera, message as given), and, for a caller who asked for an output, no
// camera at all (tavik_grab:noCamera) or the chosen one in use (tavik_grab:cameraInUse).
void raiseBadArgument(const char *message);
void raiseNoSuchCamera(const char *message);
// Settings asked of a driver that cannot apply them, before any camera was opened:
// tavik_grab:settingsNotSupported, message as given.
void raiseSettingsNotSupported(const char *message);
void raiseNoCamera(void);
void raiseCameraInUse(void);

#endif
