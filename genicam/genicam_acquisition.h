// The GenICam driver's acquisition: one frame of an open camera straight into the caller's buffer.
#ifndef TAVIK_GENICAM_ACQUISITION_H
#define TAVIK_GENICAM_ACQUISITION_H

#include "genicam_state.h"

// One frame into frame->pBuffer; the record's kept stream serves the next grab when this one was whole.
QCam_Err genicamGrab(CameraRecord *record, CameraFrame *frame);

// Ends the series of grabs on the open: its kept stream, if any (a buffer of the caller's still in it
// goes with it), and the single-frame mode its grabs kept, which is put back unless the camera is
// gone. qerrSuccess, or the status of that request.
QCam_Err genicamEndSeries(CameraRecord *record);

// Asks a GigE Vision camera not yet known gone, with a request of our own (at most 0.3 s, no Aravis
// wait), whether it still answers; one that does not is marked gone. True when the camera is gone.
bool genicamCheckGone(CameraRecord *record);

#endif
