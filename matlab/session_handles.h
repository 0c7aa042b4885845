// The plug-in's open camera sessions, each under the handle a script holds: found, returned, closed.
#ifndef TAVIK_MATLAB_SESSION_HANDLES_H
#define TAVIK_MATLAB_SESSION_HANDLES_H

#include <stdint.h>

#include "camera_session.h"

// A handle is a whole number a double holds exactly, never given twice while the plug-in is loaded,
// and unlike any given before an unload: a script's handle kept past a clear of the plug-in (which
// closes every session) names no session of the reloaded one.

// Keeps an open session under a new handle, not yet returned: until markSessionReturned, the next
// call (closeUnreturnedSessions) or the unload closes it, so that an 'Open' the host ended before its
// handle reached the script leaves no camera open that nobody can close. 0 when the table is full.
uint64_t keepSession(CameraSession *session);
void markSessionReturned(uint64_t handle);

// The open session of a returned handle, or null: closed, never returned, or never given.
CameraSession *sessionOfHandle(uint64_t handle);

// The sequence of the newest frame a 'Peek' of this session returned, so that the next one waits for a
// newer frame; 0 before the first and after a stop.
uint64_t lastPeekedSequence(uint64_t handle);
void rememberPeekedSequence(uint64_t handle, uint64_t sequence);

// Forgets the handle; the session is the caller's to close.
void forgetSession(uint64_t handle);

// First in every call: closes the sessions whose 'Open' the host ended before the handle was returned.
void closeUnreturnedSessions(void);

// At the unload: closes every session and forgets every handle. Their number.
uint32_t closeEverySession(void);

#endif
