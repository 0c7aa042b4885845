// The GenICam driver's settings, read from QCAM_GENICAM.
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

// Parses "key=value;key=value"; address= may come up to 4 times, every other key once. Unset or
// empty text gives the defaults. On a refusal, false with one line of reason (no line end) in error.
bool parseGenicamSettings(const char *text, GenicamSettings *settings, char *error, size_t errorSize);

#endif
