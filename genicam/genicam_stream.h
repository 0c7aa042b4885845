// The GenICam driver's stream: one continuous acquisition of an open camera into the caller's buffers.
#ifndef TAVIK_GENICAM_STREAM_H
#define TAVIK_GENICAM_STREAM_H

#include "genicam_state.h"

// Ends the open's running stream, as TavikDriver_StreamStop does: the acquisition stopped and the
// camera's mode put back unless the camera is gone, every buffer the caller's again. qerrSuccess, or
// the status of the stop (qerrUnplugged for a camera gone).
QCam_Err genicamEndStream(CameraRecord *record);

#endif
