// The plug-in's answer to 'List': the cameras the driver listed, as a struct array.
#ifndef TAVIK_MATLAB_CAMERA_LIST_H
#define TAVIK_MATLAB_CAMERA_LIST_H

#include "grab_sequence.h"
#include "mex.h"

// Stores in outputSlot a 1-by-N struct array of doubles, one element per camera the driver filled
// into the list (N may be 0): cameraId, cameraType, uniqueId, isOpen, read signed. Only once the
// run has ended: the host may end the call at any of these allocations.
void outputCameraList(const GrabOutcome *outcome, mxArray **outputSlot);

#endif
