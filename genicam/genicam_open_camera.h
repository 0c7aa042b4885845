// The open camera behind a handle, for the GenICam driver's files beside genicam_driver.cpp.
#ifndef TAVIK_GENICAM_OPEN_CAMERA_H
#define TAVIK_GENICAM_OPEN_CAMERA_H

#include <arv.h>

#include "qcam_driver.h"

// The camera that handle names, ready for its features to be set: a stream kept from an earlier grab
// is ended first, since a feature may change the payload it was made for. Null, with *status 8
// (qerrDriverNotLoaded) before the load or 2 (qerrInvalidValue) for a handle that names no open camera.
ArvCamera *genicamCameraForFeatures(QCam_Handle handle, QCam_Err *status);

#endif
