// The plug-in's name-value inputs: which camera, how many frames, the camera's settings, list only, the layout, quiet,
// the stream, version.
#ifndef TAVIK_MATLAB_GRAB_ARGUMENTS_H
#define TAVIK_MATLAB_GRAB_ARGUMENTS_H

#include <stddef.h>
#include <stdint.h>

#include "grab_sequence.h"
#include "mex.h"
#include "camera_settings.h"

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
    char settings[settingsTextSize];  // 'Settings' as NAME=VALUE pairs separated by spaces; empty: none
};

enum { grabArgumentErrorSize = 320 };

// Reads the inputs with the host's readers only, none of which allocates or ends the call. False,
// with a one-line message ending in a line end in error, for any input it does not accept.
bool readGrabArguments(int inputCount, const mxArray *inputs[], GrabArguments *arguments, char *error,
                       size_t errorSize);

#endif
