// The GenICam driver's acquisition: one frame of an open camera straight into the caller's buffer.
#ifndef TAVIK_GENICAM_ACQUISITION_H
#define TAVIK_GENICAM_ACQUISITION_H

#include "genicam_state.h"

// One frame into frame->pBuffer; the record's kept stream serves the next grab when this one was whole.
QCam_Err genicamGrab(CameraRecord *record, CameraFrame *frame);

// Ends the camera's kept stream, if any: a buffer of the caller's still in it goes with it.
void genicamDropStream(CameraRecord *record);

#endif
