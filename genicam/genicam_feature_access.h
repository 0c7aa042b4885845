// What the GenICam driver's feature functions share: Aravis' feature errors as statuses, and the refusal of a name the camera lacks.
#ifndef TAVIK_GENICAM_FEATURE_ACCESS_H
#define TAVIK_GENICAM_FEATURE_ACCESS_H

#include <stddef.h>
#include <stdint.h>

#include <arv.h>

#include "qcam_driver.h"

// A feature the camera lacks, or one that cannot take a value, is a setting the camera does not
// support; a value the camera's description refuses is an invalid value; the rest is as the other
// control requests are. (genicam_features.cpp)
QCam_Err genicamFeatureStatus(const GError *error);

// "NAME: no such feature; nearest: A, B" into message (messageSize bytes, terminated), the nearest
// among the features TavikDriver_ListFeatures names. name is nameLength characters, not terminated.
// (genicam_feature_access.cpp)
void genicamRefuseUnknownFeature(ArvDevice *device, const char *name, size_t nameLength, char *message,
                                 uint32_t messageSize);

#endif
