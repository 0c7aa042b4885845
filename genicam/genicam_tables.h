// The tables that map Aravis onto the driver's records: camera types, pixel formats, Aravis' errors, unique ids.
#ifndef TAVIK_GENICAM_TABLES_H
#define TAVIK_GENICAM_TABLES_H

#include <stdint.h>

// The cameraType of a listed camera, by its transport.
enum {
    genicamCameraTypeGigEVision = 1,
    genicamCameraTypeUSB3Vision = 2,
    genicamCameraTypeFake = 3  // Aravis' in-process fake camera
};

// What a pixel format means for the frame record; bits 0 when the driver does not deliver it.
struct PixelFormatInfo {
    uint16_t bits;
    uint32_t bytesPerPixel;
};
PixelFormatInfo genicamPixelFormatInfo(uint32_t pixelFormat);

// Failures of Aravis, as the driver answers them.
enum GenicamFailure {
    genicamFailOpen,     // the open of a camera
    genicamFailControl   // a control request of an open camera
};
// domainIsDevice: the error is one of Aravis' device errors; code: its ArvDeviceError value.
int32_t genicamStatusForError(GenicamFailure step, bool domainIsDevice, int code);

// A camera's uniqueId: its serial number when that is a whole number that fits, else a stable hash.
int32_t genicamUniqueId(const char *serial);

#endif
