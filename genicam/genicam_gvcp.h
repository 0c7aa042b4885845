// A GigE Vision camera's bootstrap registers read with one GVCP request of our own, without taking control.
#ifndef TAVIK_GENICAM_GVCP_H
#define TAVIK_GENICAM_GVCP_H

#include <stdint.h>

enum {
    gvcpMacTextSize = 18,     // "xx:xx:xx:xx:xx:xx" and its terminator
    gvcpSerialTextSize = 17   // the 16-byte serial number register and a terminator
};

enum GvcpAnswer {
    gvcpAnswered,
    gvcpNoAnswer,  // nothing came in time: a camera busy or far away, or a lost packet
    gvcpRefused    // the system says nothing listens at the camera's control port
};

// What the camera says of itself and of who controls it.
struct GvcpBootstrap {
    uint32_t privilege;  // the control channel privilege register (0x0A00): nonzero while a program holds it
    char mac[gvcpMacTextSize];
    char serial[gvcpSerialTextSize];
};

// One READREG request to the camera at this dotted IPv4 address, waiting at most timeoutMs for its answer.
GvcpAnswer gvcpReadBootstrap(const char *address, int timeoutMs, GvcpBootstrap *bootstrap);

// The control channel privilege register alone: one request and one answer, the cheapest word from the camera.
GvcpAnswer gvcpReadPrivilege(const char *address, int timeoutMs, uint32_t *privilege);

// "xx:xx:xx:xx:xx:xx" from a MAC address written with any separators and case; false if it is none.
bool gvcpNormalMac(const char *text, char *mac);

#endif
