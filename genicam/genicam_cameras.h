// The GenICam driver's camera table: listing the cameras (named by address, then discovered) and reaching one.
#ifndef TAVIK_GENICAM_CAMERAS_H
#define TAVIK_GENICAM_CAMERAS_H

#include "genicam_state.h"

// The record of an open camera's handle, or null when the handle names none.
CameraRecord *genicamOpenRecord(QCam_Handle handle);

// The same as a call answers it: null, with *status 8 (qerrDriverNotLoaded) before the load or 2
// (qerrInvalidValue) for a handle that names no open camera; else *status 0.
CameraRecord *genicamLoadedRecord(QCam_Handle handle, QCam_Err *status);

// The same for a call that asks the camera something: a camera found gone in this open is null too,
// with *status qerrUnplugged, answered at once without Aravis' waits.
CameraRecord *genicamReachableRecord(QCam_Handle handle, QCam_Err *status);

// The camera that handle names, ready for its features to be set: a series of earlier grabs is ended
// first (its kept stream, its single-frame mode), since a feature may change the payload it was made
// for. Null, with *status 8 (qerrDriverNotLoaded) before the load, 2 (qerrInvalidValue) for a handle
// that names no open camera, qerrUnplugged for a camera found gone in this open, or the status of the
// acquisition mode's restore.
ArvCamera *genicamCameraForFeatures(QCam_Handle handle, QCam_Err *status);

// Fills list with up to *count cameras: those named by address first, then what discovery finds.
QCam_Err genicamListCameras(CameraListEntry *list, uint32_t *count);

// A new connection to the listed camera, or null with Aravis' error.
ArvCamera *genicamConnect(const CameraRecord &record, GError **error);

#endif
