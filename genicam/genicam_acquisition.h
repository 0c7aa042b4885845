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

// What the grab and the stream ask the camera before the first frame: its pixel format, payload and
// region, read into layout (its mode fields cleared). qerrSuccess, or the status of the request.
QCam_Err genicamReadLayout(ArvCamera *camera, SeriesLayout *layout);

// Sets the camera's acquisition mode to mode, keeping its own in layout (switched when it was set).
// A camera without the feature or the mode stays as it is: qerrSuccess, unless the camera no longer
// answers (qerrUnplugged).
QCam_Err genicamSwitchMode(ArvCamera *camera, ArvAcquisitionMode mode, SeriesLayout *layout);

// Fills the frame's record from the buffer Aravis gave back (pBuffer and bufferSize are the caller's):
// the frame's own geometry when it arrived whole, otherwise the camera's region in layout; for a null
// buffer, the region and errorCode -1. True when the frame is whole and fits bufferSize.
bool genicamDescribeFrame(ArvBuffer *buffer, const SeriesLayout &layout, CameraFrame *frame);

// Asks a GigE Vision camera not yet known gone, with a request of our own (at most 0.3 s, no Aravis
// wait), whether it still answers; one that does not is marked gone. True when the camera is gone.
bool genicamCheckGone(CameraRecord *record);

#endif
