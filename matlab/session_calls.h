// The plug-in's session calls: 'Open', and the calls of their own on 'Session', h ('Start' ... 'Close').
#ifndef TAVIK_MATLAB_SESSION_CALLS_H
#define TAVIK_MATLAB_SESSION_CALLS_H

#include "camera_session.h"
#include "grab_arguments.h"
#include "mex.h"

// A failure as the core handed it to fail, raised once the core's call has returned (an open, a grab
// on a session): a front end's fail that returns, so that nothing of the core's is cut short.
struct HeldFailure {
    bool failed;
    char text[grabFailureTextBytes];
};
void holdFailure(void *context, const char *message);

// 'Open': the camera the inputs choose opened and set, as a grab opens it, and kept open; its handle
// (a double) into the first output. The handle's scalar is made before the camera is opened; the
// open's texts are printed after it, and a host that ends the call there leaves the session to be
// closed by the next call.
void openSessionCall(const GrabArguments *arguments, mxArray *outputs[]);

// A call of its own on the open session of arguments->sessionHandle (not sessionGrab, which the
// gateway runs as a grab).
void runSessionCall(const GrabArguments *arguments, CameraSession *session, int outputCount, mxArray *outputs[]);

// First in every call: closes the sessions an ended 'Open' left, and frees what an ended call on a
// session left. And at the unload: closes every session too.
void beginAnyCall(void);
void endEverySession(void);

#endif
