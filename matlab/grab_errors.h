// The identifiers that the plug-in's errors carry, and the one call that raises them.
#ifndef TAVIK_MATLAB_GRAB_ERRORS_H
#define TAVIK_MATLAB_GRAB_ERRORS_H

// Ends the call with the host's error: message as its text, unchanged, and the identifier that
// belongs to it (tavik_grab:loadFailed, listFailed, openFailed, infoFailed, allocationFailed,
// matrixFailed). Does not return in a host.
void raiseGrabError(const char *message);

#endif
