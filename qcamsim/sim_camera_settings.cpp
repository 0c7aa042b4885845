// Parses a settings text onto the simulated camera's exposure, gain and frame rate, refusing every other feature.
#include "sim_camera_settings.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "settings_pairs.h"

namespace {

enum { longestQuoted = 60 };

const double defaultExposureTimeUs = 10000.0;

struct Feature {
    const char *name;
    double minimum;
    double maximum;
    const char *range;  // as the refusal says it
};
const Feature exposureTime = {"ExposureTime", 1.0, 10000000.0, "expected microseconds from 1 to 10000000"};
const Feature gain = {"Gain", 0.0, 100.0, "expected a number from 0 to 100"};
const Feature acquisitionFrameRate = {"AcquisitionFrameRate", 0.1, 100000.0,
                                      "expected frames a second from 0.1 to 100000"};
const Feature *const features[] = {&exposureTime, &gain, &acquisitionFrameRate};

int quoted(size_t length) {
    return length < longestQuoted ? static_cast<int>(length) : longestQuoted;
}

// The refusal's words: what was given, and why it is refused.
QCam_Err refuse(QCam_Err status, char *message, uint32_t messageSize, const char *given, size_t givenLength,
                const char *why) {
    if (message != nullptr && messageSize > 0) {
        snprintf(message, messageSize, "%.*s: %s", quoted(givenLength), given, why);
    }
    return status;
}

// The value of one pair as a number within the feature's range: written in decimal, all of it read,
// finite. strtod alone would take "0x10" as 16 and "inf", which no camera's feature is given as.
bool readValue(const char *value, size_t length, const Feature &feature, double *number) {
    char text[64];
    if (length == 0 || length >= sizeof text || !isDecimalSettingNumber(value, length, false)) {
        return false;
    }
    memcpy(text, value, length);
    text[length] = '\0';
    char *end = nullptr;
    double parsed = strtod(text, &end);
    if (end != text + length || !isfinite(parsed) || parsed < feature.minimum || parsed > feature.maximum) {
        return false;
    }
    *number = parsed;
    return true;
}

}  // namespace

SimCameraSettings simDefaultCameraSettings(void) {
    return SimCameraSettings{defaultExposureTimeUs, 1.0, 0.0};
}

double simScaleOf(const SimCameraSettings &settings) {
    return settings.gain * settings.exposureTimeUs / defaultExposureTimeUs;
}

QCam_Err applySimCameraSettings(const char *text, SimCameraSettings *settings, char *message, uint32_t messageSize) {
    if (message != nullptr && messageSize > 0) {
        message[0] = '\0';
    }
    if (text == nullptr || settings == nullptr) {
        return qerrInvalidValue;
    }
    const char *cursor = text;
    SettingsPair pair;
    while (nextSettingsPair(&cursor, &pair)) {
        if (pair.value == nullptr) {
            return refuse(qerrInvalidValue, message, messageSize, pair.text, pair.length, "not NAME=VALUE");
        }
        const Feature *feature = nullptr;
        for (const Feature *candidate : features) {
            if (pair.nameLength == strlen(candidate->name) &&
                memcmp(pair.text, candidate->name, pair.nameLength) == 0) {
                feature = candidate;
            }
        }
        if (feature == nullptr) {
            return refuse(qerrNotSupported, message, messageSize, pair.text, pair.nameLength,
                          "no such feature (the simulated camera has ExposureTime, Gain and "
                          "AcquisitionFrameRate)");
        }
        double number = 0;
        if (!readValue(pair.value, pair.valueLength, *feature, &number)) {
            return refuse(qerrInvalidValue, message, messageSize, pair.text, pair.length, feature->range);
        }
        if (feature == &exposureTime) {
            settings->exposureTimeUs = number;
        } else if (feature == &gain) {
            settings->gain = number;
        } else {
            settings->acquisitionFrameRate = number;
        }
    }
    return qerrSuccess;
}
