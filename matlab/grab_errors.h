// The plug-in's errors: each end's identifier and text from the core's table of ends, raised in the host.
#ifndef TAVIK_MATLAB_GRAB_ERRORS_H
#define TAVIK_MATLAB_GRAB_ERRORS_H

#include "grab_sequence.h"

// The identifier of a failure of step (tavik_grab:loadFailed, listFailed, openFailed, settingsFailed,
// infoFailed, allocationFailed); tavik_grab:failed for grabStepNone or a step out of range, so that a script
// never sees none.
const char *grabStepIdentifier(GrabStep step);

// Ends the call with the host's error: the end's identifier (tavik_grab:failed for an end without
// one), and message as its text, unchanged, or for a null message the end's own text (an end
// without one is always given its message). Does not return in a host.
void raiseRunEnd(RunEnd end, const char *message);

// The same for a failure of step, with the step's identifier as grabStepIdentifier gives it.
void raiseStepFailure(GrabStep step, const char *message);

// The plug-in's own failures past the grab, a host that gives back no matrix or struct instead of
// ending the call: tavik_grab:matrixFailed.
void raiseMatrixFailure(const char *message);

#endif
