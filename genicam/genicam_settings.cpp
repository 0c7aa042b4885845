// Parses QCAM_GENICAM, refusing anything malformed or any address that cannot name a camera.
#include "genicam_settings.h"

#include <string.h>

#include "driver_config.h"

// Turns the text of QCAM_GENICAM into a GenicamSettings. parseGenicamSettings fills a local copy
// with defaults and hands it to readDriverConfig with genicamConfigKeys, whose callbacks look a
// key up in genicamKeys and pass its value to that row's reader. A reader returns null once it has
// stored the value, or a fixed line of reason, and it checks the whole value before it changes the
// settings. The caller's settings are written only after the whole text is accepted.
const char *const genicamInterfaceNames[genicamInterfaceCount] = {"GigEVision", "USB3Vision", "Fake"};

namespace {

// Four decimal parts from 0 to 255, no leading zeros (which some readers take as octal).
bool readDottedIpv4(ConfigText text, unsigned parts[4]) {
    ConfigItems items = configItems(text, '.');
    ConfigText part;
    int count = 0;
    while (configNextItem(&items, &part)) {
        long long value;
        // The count is tested before parts is written, so the fifth part of 1.2.3.4.5 is refused
        // instead of landing past the array. Three digits a part also bound the text to 15
        // characters, which readAddress relies on for its copy.
        if (count == 4 || part.length > 3 || !configWholeNumber(part, 0, 255, &value) ||
            (part.length > 1 && part.begin[0] == '0')) {
            return false;
        }
        parts[count++] = static_cast<unsigned>(value);
    }
    // Too few parts, as in 10.0.1, end the loop without a refusal and are caught here.
    return count == 4;
}

// A letter or underscore first, then digits too: Mono8 passes, 8Mono does not. The length stays
// below the array size to leave room for the terminator.
bool isFeatureName(ConfigText text) {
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

const char *readAddress(GenicamSettings *settings, ConfigText value) {
    unsigned parts[4];
    if (!readDottedIpv4(value, parts)) {
        return "expected an IPv4 address such as 192.168.1.20";
    }
    // Well-formed, yet no camera's own: the open would reach some other camera, or every one.
    if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0) {
        return "0.0.0.0 names no camera: it stands for any address";
    }
    if (parts[0] == 255 && parts[1] == 255 && parts[2] == 255 && parts[3] == 255) {
        return "255.255.255.255 names no camera: it is the broadcast address";
    }
    if (parts[0] >= 224 && parts[0] <= 239) {
        return "a multicast address (224.0.0.0 to 239.255.255.255) names no camera";
    }
    // Must come before the copy, since addressCount is also the index of the next free row.
    if (settings->addressCount == genicamMaxAddresses) {
        return "at most 4 addresses";
    }
    memcpy(settings->addresses[settings->addressCount], value.begin, value.length);
    settings->addresses[settings->addressCount][value.length] = '\0';
    ++settings->addressCount;
    return nullptr;
}

// The value replaces the whole set, defaults included: Fake alone turns GigEVision and USB3Vision
// off. A name given twice changes nothing more.
const char *readInterfaces(GenicamSettings *settings, ConfigText value) {
    const char *reason = "expected none, or some of GigEVision, USB3Vision, Fake, separated by commas";
    bool enabled[genicamInterfaceCount] = {};
    if (!configTextIs(value, "none")) {
        if (value.length == 0) {
            return reason;
        }
        ConfigItems items = configItems(value, ',');
        ConfigText name;
        while (configNextItem(&items, &name)) {
            int found = -1;
            for (int i = 0; i < genicamInterfaceCount; ++i) {
                if (configTextIs(name, genicamInterfaceNames[i])) {
                    found = i;
                }
            }
            if (found < 0) {
                return reason;
            }
            enabled[found] = true;
        }
    }
    memcpy(settings->interfaceEnabled, enabled, sizeof enabled);
    return nullptr;
}

// Zero is refused, and the upper limit fits 32 bits, so the cast loses nothing.
const char *readTimeout(GenicamSettings *settings, ConfigText value) {
    long long milliseconds;
    if (!configWholeNumber(value, 1, genicamMaxTimeoutMs, &milliseconds)) {
        return "expected a whole number of milliseconds from 1 to 600000";
    }
    settings->timeoutMs = static_cast<uint32_t>(milliseconds);
    return nullptr;
}

const char *readPixelFormat(GenicamSettings *settings, ConfigText value) {
    if (!isFeatureName(value)) {
        return "expected a pixel format name such as Mono8 or Mono16";
    }
    memcpy(settings->pixelFormat, value.begin, value.length);
    settings->pixelFormat[value.length] = '\0';
    return nullptr;
}

struct GenicamKey {
    const char *name;
    const char *(*read)(GenicamSettings *settings, ConfigText value);
};

// address first: the one key that may come more than once.
const GenicamKey genicamKeys[] = {
    {"address", readAddress},
    {"interfaces", readInterfaces},
    {"timeout", readTimeout},
    {"pixelformat", readPixelFormat},
};
const int genicamKeyCount = static_cast<int>(sizeof genicamKeys / sizeof genicamKeys[0]);

// The index returned is the key's row, which takeGenicamSetting uses unchecked; -1 means no such
// key.
int findGenicamKey(ConfigText key) {
    for (int k = 0; k < genicamKeyCount; ++k) {
        if (configTextIs(key, genicamKeys[k].name)) {
            return k;
        }
    }
    return -1;
}

const char *takeGenicamSetting(void *target, int key, ConfigText value) {
    return genicamKeys[key].read(static_cast<GenicamSettings *>(target), value);
}

// Bit 0 of the mask is the row of address in genicamKeys, so moving that row means changing the
// mask.
const ConfigKeys genicamConfigKeys = {
    findGenicamKey,
    1u << 0,  // address, up to genicamMaxAddresses times
    "unknown key; the keys are address, interfaces, timeout, pixelformat",
    takeGenicamSetting,
};

}  // namespace

bool parseGenicamSettings(const char *text, GenicamSettings *settings, char *error, size_t errorSize) {
    GenicamSettings parsed{};
    // Fake stays off unless interfaces names it.
    parsed.interfaceEnabled[genicamGigEVision] = true;
    parsed.interfaceEnabled[genicamUSB3Vision] = true;
    parsed.timeoutMs = genicamDefaultTimeoutMs;
    if (!readDriverConfig(text, genicamConfigKeys, &parsed, nullptr, error, errorSize)) {
        return false;
    }
    *settings = parsed;
    return true;
}
