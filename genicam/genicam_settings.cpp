// Parses QCAM_GENICAM and holds the driver's tables: pixel formats, Aravis' errors, unique ids.
#include "genicam_settings.h"

#include <stdio.h>
#include <string.h>

#include "qcam_driver.h"

const char *const genicamInterfaceNames[genicamInterfaceCount] = {"GigEVision", "USB3Vision", "Fake"};

namespace {

struct Text {
    const char *begin;
    size_t length;
};

bool textIs(Text text, const char *word) {
    return text.length == strlen(word) && memcmp(text.begin, word, text.length) == 0;
}

bool nextPiece(Text *rest, char separator, Text *piece) {
    if (rest->length == 0) {
        return false;
    }
    const char *end = static_cast<const char *>(memchr(rest->begin, separator, rest->length));
    size_t pieceLength = end ? static_cast<size_t>(end - rest->begin) : rest->length;
    *piece = Text{rest->begin, pieceLength};
    size_t consumed = end ? pieceLength + 1 : pieceLength;
    *rest = Text{rest->begin + consumed, rest->length - consumed};
    return true;
}

bool parseWhole(Text text, unsigned long long maximum, unsigned long long *value) {
    if (text.length == 0 || text.length > 12) {
        return false;
    }
    unsigned long long result = 0;
    for (size_t i = 0; i < text.length; ++i) {
        char c = text.begin[i];
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<unsigned>(c - '0');
    }
    if (result > maximum) {
        return false;
    }
    *value = result;
    return true;
}

// Four decimal parts from 0 to 255, no leading zeros (which some readers take as octal).
bool isDottedIpv4(Text text) {
    Text rest = text;
    Text part;
    int parts = 0;
    while (nextPiece(&rest, '.', &part)) {
        unsigned long long value;
        if (!parseWhole(part, 255, &value) || (part.length > 1 && part.begin[0] == '0')) {
            return false;
        }
        ++parts;
    }
    return parts == 4 && text.length > 0 && text.begin[text.length - 1] != '.';
}

bool isFeatureName(Text text) {
    if (text.length == 0 || text.length >= genicamPixelFormatNameSize) {
        return false;
    }
    for (size_t i = 0; i < text.length; ++i) {
        char c = text.begin[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0)) {
            return false;
        }
    }
    return true;
}

// The setting as a refusal shows it: printable ASCII as itself, anything else as \xNN, cut with
// "..." when long, so that a refusal stays one readable line.
bool refuse(char *error, size_t errorSize, Text setting, const char *reason) {
    char shown[64];
    size_t written = 0;
    for (size_t i = 0; i < setting.length; ++i) {
        unsigned char c = static_cast<unsigned char>(setting.begin[i]);
        char piece[5];
        if (c < 0x20 || c > 0x7e || c == '\\') {
            snprintf(piece, sizeof piece, "\\x%02x", c);
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = '\0';
        }
        size_t pieceLength = strlen(piece);
        if (written + pieceLength > sizeof shown - 4) {
            memcpy(shown + written, "...", 3);
            written += 3;
            break;
        }
        memcpy(shown + written, piece, pieceLength);
        written += pieceLength;
    }
    shown[written] = '\0';
    snprintf(error, errorSize, "setting '%s': %s", shown, reason);
    return false;
}

bool parseInterfaces(Text value, GenicamSettings *settings) {
    bool enabled[genicamInterfaceCount] = {};
    if (!textIs(value, "none")) {
        Text rest = value;
        Text name;
        int named = 0;
        while (nextPiece(&rest, ',', &name)) {
            int found = -1;
            for (int i = 0; i < genicamInterfaceCount; ++i) {
                if (textIs(name, genicamInterfaceNames[i])) {
                    found = i;
                }
            }
            if (found < 0) {
                return false;
            }
            enabled[found] = true;
            ++named;
        }
        if (named == 0 || value.begin[value.length - 1] == ',') {
            return false;
        }
    }
    memcpy(settings->interfaceEnabled, enabled, sizeof enabled);
    return true;
}

}  // namespace

bool parseGenicamSettings(const char *text, GenicamSettings *settings, char *error, size_t errorSize) {
    GenicamSettings parsed{};
    parsed.interfaceEnabled[genicamGigEVision] = true;
    parsed.interfaceEnabled[genicamUSB3Vision] = true;
    parsed.timeoutMs = genicamDefaultTimeoutMs;
    Text rest{text ? text : "", text ? strlen(text) : 0};
    Text setting;
    while (nextPiece(&rest, ';', &setting)) {
        if (setting.length == 0) {
            continue;
        }
        const char *equals = static_cast<const char *>(memchr(setting.begin, '=', setting.length));
        if (equals == nullptr) {
            return refuse(error, errorSize, setting, "expected key=value");
        }
        Text key{setting.begin, static_cast<size_t>(equals - setting.begin)};
        Text value{equals + 1, setting.length - key.length - 1};
        if (textIs(key, "address")) {
            if (!isDottedIpv4(value)) {
                return refuse(error, errorSize, setting, "expected an IPv4 address such as 192.168.1.20");
            }
            if (parsed.addressCount == genicamMaxAddresses) {
                return refuse(error, errorSize, setting, "at most 4 addresses");
            }
            memcpy(parsed.addresses[parsed.addressCount], value.begin, value.length);
            parsed.addresses[parsed.addressCount][value.length] = '\0';
            ++parsed.addressCount;
        } else if (textIs(key, "interfaces")) {
            if (!parseInterfaces(value, &parsed)) {
                return refuse(error, errorSize, setting,
                              "expected none, or some of GigEVision, USB3Vision, Fake, separated by commas");
            }
        } else if (textIs(key, "timeout")) {
            unsigned long long milliseconds;
            if (!parseWhole(value, genicamMaxTimeoutMs, &milliseconds) || milliseconds == 0) {
                return refuse(error, errorSize, setting, "expected a whole number of milliseconds from 1 to 600000");
            }
            parsed.timeoutMs = static_cast<uint32_t>(milliseconds);
        } else if (textIs(key, "pixelformat")) {
            if (!isFeatureName(value)) {
                return refuse(error, errorSize, setting, "expected a pixel format name such as Mono8 or Mono16");
            }
            memcpy(parsed.pixelFormat, value.begin, value.length);
            parsed.pixelFormat[value.length] = '\0';
        } else {
            return refuse(error, errorSize, setting, "unknown key; the keys are address, interfaces, timeout, pixelformat");
        }
    }
    *settings = parsed;
    return true;
}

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
    unsigned long long value;
    if (length > 0 && length <= 10 && parseWhole(Text{serial, length}, 0x7fffffffULL, &value)) {
        return static_cast<int32_t>(value);
    }
    // FNV-1a, kept to the non-negative half so that it never reads as a status or a sign slip.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(serial[i]);
        hash *= 16777619u;
    }
    return static_cast<int32_t>(hash & 0x7fffffffu);
}
