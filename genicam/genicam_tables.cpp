// The GenICam driver's tables: pixel formats, Aravis' errors as statuses, unique ids.
#include "genicam_tables.h"

#include <string.h>

#include "qcam_driver.h"

// GenICam's pixel format codes (PFNC): the monochrome formats the front ends can take, unpacked.
PixelFormatInfo genicamPixelFormatInfo(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case 0x01080001u: return PixelFormatInfo{8, 1};   // Mono8
    case 0x01100003u: return PixelFormatInfo{10, 2};  // Mono10
    case 0x01100005u: return PixelFormatInfo{12, 2};  // Mono12
    case 0x01100025u: return PixelFormatInfo{14, 2};  // Mono14
    case 0x01100007u: return PixelFormatInfo{16, 2};  // Mono16
    default: return PixelFormatInfo{0, 0};
    }
}

namespace {
// Aravis' ArvDeviceError values that the driver tells apart.
enum {
    arvErrorNotConnected = 2,
    arvErrorTransferError = 4,
    arvErrorTimeout = 5,
    arvErrorNotFound = 6,
    arvErrorAccessDenied = 17
};

// A serial number of 1 to 10 digits and at most 2147483647, as a uniqueId.
bool serialAsNumber(const char *serial, size_t length, int32_t *number) {
    if (length == 0 || length > 10) {
        return false;
    }
    unsigned long long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (serial[i] < '0' || serial[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(serial[i] - '0');
    }
    if (value > 0x7fffffffULL) {
        return false;
    }
    *number = static_cast<int32_t>(value);
    return true;
}
}  // namespace

int32_t genicamStatusForError(GenicamFailure step, bool domainIsDevice, int code) {
    if (domainIsDevice && code == arvErrorAccessDenied) {
        return qerrAccessDenied;
    }
    bool unanswered = domainIsDevice && (code == arvErrorTimeout || code == arvErrorNotConnected ||
                                         code == arvErrorTransferError || code == arvErrorNotFound);
    if (step == genicamFailOpen) {
        // A camera that cannot be reached or set up at the open is a connection the driver cannot make.
        return qerrDriverConnection;
    }
    if (unanswered) {
        return qerrUnplugged;
    }
    return qerrCameraFault;
}

int32_t genicamUniqueId(const char *serial) {
    if (serial == nullptr) {
        serial = "";
    }
    size_t length = strlen(serial);
    int32_t number;
    if (serialAsNumber(serial, length, &number)) {
        return number;
    }
    // FNV-1a, kept to the non-negative half so that it never reads as a status or a sign slip.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(serial[i]);
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash & 0x7fffffffu);
}
