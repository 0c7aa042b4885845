// The GenICam driver's camera table: listing the cameras (named by address, then discovered) and reaching one.
#ifndef TAVIK_GENICAM_CAMERAS_H
#define TAVIK_GENICAM_CAMERAS_H

#include "genicam_state.h"

// The record of an open camera's handle, or null when the handle names none.
CameraRecord *genicamOpenRecord(QCam_Handle handle);

// Fills list with up to *count cameras: those named by address first, then what discovery finds.
QCam_Err genicamListCameras(CameraListEntry *list, uint32_t *count);

// A new connection to the listed camera, or null with Aravis' error.
ArvCamera *genicamConnect(const CameraRecord &record, GError **error);

#endif
