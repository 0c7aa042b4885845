// The GenICam driver's settings from QCAM_GENICAM, and the tables that map Aravis onto the driver's records.
#ifndef TAVIK_GENICAM_SETTINGS_H
#define TAVIK_GENICAM_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

enum {
    genicamMaxAddresses = 4,
    genicamAddressTextSize = 16,       // "255.255.255.255" and its terminator
    genicamPixelFormatNameSize = 64,
    genicamSettingsErrorSize = 200,
    genicamDefaultTimeoutMs = 2000,
    genicamMaxTimeoutMs = 600000
};

// The cameraType of a listed camera, by its transport.
enum {
    genicamCameraTypeGigEVision = 1,
    genicamCameraTypeUSB3Vision = 2,
    genicamCameraTypeFake = 3  // Aravis' in-process fake camera
};

// Aravis' interfaces, in the order its discovery is asked about them.
enum GenicamInterface { genicamGigEVision, genicamUSB3Vision, genicamFake, genicamInterfaceCount };
extern const char *const genicamInterfaceNames[genicamInterfaceCount];

struct GenicamSettings {
    uint32_t addressCount;
    char addresses[genicamMaxAddresses][genicamAddressTextSize];  // dotted IPv4, as written
    bool interfaceEnabled[genicamInterfaceCount];
    uint32_t timeoutMs;
    char pixelFormat[genicamPixelFormatNameSize];  // empty: the camera's own format is left alone
};

// Parses "key=value;key=value". Unset or empty text gives the defaults. On a refusal, false with
// one line of reason (no line end) in error.
bool parseGenicamSettings(const char *text, GenicamSettings *settings, char *error, size_t errorSize);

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
