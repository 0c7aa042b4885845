// The plug-in's name-value inputs: which camera, how many frames, the camera's settings, list only, the layout, quiet,
// the stream, version.
#ifndef TAVIK_MATLAB_GRAB_ARGUMENTS_H
#define TAVIK_MATLAB_GRAB_ARGUMENTS_H

#include <stddef.h>
#include <stdint.h>

#include "grab_sequence.h"
#include "mex.h"
#include "camera_settings.h"

// The call a session's inputs ask for: a grab on its camera, or one of the calls of its own.
enum SessionCall {
    sessionGrab,  // 'Session', h with a grab's inputs, or alone: one frame
    sessionStart,
    sessionPeek,
    sessionGetData,
    sessionStop,
    sessionGet,
    sessionSet,
    sessionFeatures,
    sessionTrigger,
    sessionClose
};

enum { featureNameSize = 128 };

struct GrabArguments {
    GrabCameraChoice choice;
    uint32_t cameraPosition;  // 'Camera', k: k - 1
    int64_t uniqueId;
    uint32_t frameCount;      // 1 unless 'Frames'
    bool listOnly;
    bool versionOnly;         // 'Version', alone: the version and the driver, no camera opened
    bool imageLayout;         // 'Layout', 'image': H-by-W(-by-n), unsigned
    bool quiet;
    bool oneAcquisitionPerFrame;  // 'Stream', false
    char settings[settingsTextSize];  // 'Settings' (or 'Set') as NAME=VALUE pairs separated by spaces; empty: none
    bool open;                // 'Open': a session opened, its handle returned
    uint64_t sessionHandle;   // 'Session', h; 0 when not given
    SessionCall call;         // what is asked of the session; sessionGrab unless a call of its own
    uint32_t ringFrames;      // 'Ring', n; 0: the core's default
    uint32_t frameTake;       // 'GetData', n
    char featureName[featureNameSize];  // 'Get', NAME
};

enum { grabArgumentErrorSize = 512 };

// Reads the inputs with the host's readers only, none of which allocates or ends the call. False,
// with a one-line message ending in a line end in error, for any input it does not accept.
bool readGrabArguments(int inputCount, const mxArray *inputs[], GrabArguments *arguments, char *error,
                       size_t errorSize);

// The run's request for what the inputs asked: the rest zero-initialised, the call without inputs;
// grabStatuses and frameStamps the run's per-frame records (null for an open).
GrabRequest grabRequestFor(const GrabArguments &arguments, QCam_Err *grabStatuses, FrameStamp *frameStamps);

#endif
