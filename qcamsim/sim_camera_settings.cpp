// The simulated camera's features: a settings text parsed onto them, each read back as text, all of them listed.
#include "sim_camera_settings.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "feature_texts.h"
#include "settings_pairs.h"

namespace {

// Limit on how much of the given text a refusal quotes, so that a long pair leaves room for the
// reason after it.
enum { longestQuoted = 60 };

// Both the default exposure and the divisor in simScaleOf, so the default settings give a scale of
// exactly 1.
const double defaultExposureTimeUs = 10000.0;

enum FeatureKey { exposureTime, gain, acquisitionFrameRate, triggerMode, triggerSoftware, featureCount };

// In the order the camera lists them; the numbers' ranges are those the settings are held to.
struct Feature {
    const char *name;
    TavikFeatureType type;
    double minimum;
    double maximum;
    const char *unit;
    const char *refusal;  // what a value refused is told
};
const Feature features[featureCount] = {
    {"ExposureTime", tavikFeatureFloat, 1.0, 10000000.0, "us", "expected microseconds from 1 to 10000000"},
    {"Gain", tavikFeatureFloat, 0.0, 100.0, "", "expected a number from 0 to 100"},
    {"AcquisitionFrameRate", tavikFeatureFloat, 0.1, 100000.0, "Hz", "expected frames a second from 0.1 to 100000"},
    {"TriggerMode", tavikFeatureEnumeration, 0, 0, "", "expected Off or On"},
    {"TriggerSoftware", tavikFeatureCommand, 0, 0, "", "a command, executed rather than set"},
};
const char *const triggerModeEntries[2] = {"Off", "On"};

// Clamped before use because the precision of "%.*s" is an int.
int quoted(size_t length) {
    return length < longestQuoted ? static_cast<int>(length) : longestQuoted;
}

bool isNumber(const Feature &feature) {
    return feature.type == tavikFeatureFloat;
}

double *numberOf(SimCameraSettings *settings, int key) {
    return key == exposureTime ? &settings->exposureTimeUs : key == gain ? &settings->gain : &settings->acquisitionFrameRate;
}

double numberIn(const SimCameraSettings &settings, int key) {
    return key == exposureTime ? settings.exposureTimeUs : key == gain ? settings.gain : settings.acquisitionFrameRate;
}

// The refusal's words: what was given, and why it is refused.
QCam_Err refuse(QCam_Err status, char *message, uint32_t messageSize, const char *given, size_t givenLength,
                const char *why) {
    if (message != nullptr && messageSize > 0) {
        snprintf(message, messageSize, "%.*s: %s", quoted(givenLength), given, why);
    }
    return status;
}

// The feature of that name; featureCount, with the camera's nearest features named in message, when it has none.
int findFeature(const char *name, size_t length, char *message, uint32_t messageSize) {
    for (int key = 0; key < featureCount; ++key) {
        if (length == strlen(features[key].name) && memcmp(name, features[key].name, length) == 0) {
            return key;
        }
    }
    NearestFeatures nearest;
    nearestFeaturesBegin(&nearest, name, length);
    for (const Feature &feature : features) {
        nearestFeaturesOffer(&nearest, feature.name);
    }
    nearestFeaturesRefusal(&nearest, message, messageSize);
    return featureCount;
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

// TriggerMode's entry, by its exact name as GenICam's enumerations take them.
bool readEntry(const char *value, size_t length, bool *on) {
    for (int entry = 0; entry < 2; ++entry) {
        if (length == strlen(triggerModeEntries[entry]) && memcmp(value, triggerModeEntries[entry], length) == 0) {
            *on = entry == 1;
            return true;
        }
    }
    return false;
}

void clearMessage(char *message, uint32_t messageSize) {
    if (message != nullptr && messageSize > 0) {
        message[0] = '\0';
    }
}

}  // namespace

SimCameraSettings simDefaultCameraSettings(void) {
    return SimCameraSettings{defaultExposureTimeUs, 1.0, 0.0, false};
}

// Gain 2 with 5000 microseconds gives 2 * 5000 / 10000 = 1, the same as the defaults.
double simScaleOf(const SimCameraSettings &settings) {
    return settings.gain * settings.exposureTimeUs / defaultExposureTimeUs;
}

QCam_Err applySimCameraSettings(const char *text, SimCameraSettings *settings, char *message, uint32_t messageSize) {
    clearMessage(message, messageSize);
    if (text == nullptr || settings == nullptr) {
        return qerrInvalidValue;
    }
    const char *cursor = text;
    SettingsPair pair;
    while (nextSettingsPair(&cursor, &pair)) {
        if (pair.value == nullptr) {
            return refuse(qerrInvalidValue, message, messageSize, pair.text, pair.length, "not NAME=VALUE");
        }
        int key = findFeature(pair.text, pair.nameLength, message, messageSize);
        if (key == featureCount) {
            return qerrNotSupported;
        }
        const Feature &feature = features[key];
        if (feature.type == tavikFeatureCommand) {
            return refuse(qerrNotSupported, message, messageSize, pair.text, pair.length, feature.refusal);
        }
        double number = 0;
        bool on = false;
        bool taken = isNumber(feature) ? readValue(pair.value, pair.valueLength, feature, &number)
                                       : readEntry(pair.value, pair.valueLength, &on);
        if (!taken) {
            return refuse(qerrInvalidValue, message, messageSize, pair.text, pair.length, feature.refusal);
        }
        if (isNumber(feature)) {
            *numberOf(settings, key) = number;
        } else {
            settings->triggerModeOn = on;
        }
    }
    return qerrSuccess;
}

uint32_t simFeatureCount(void) {
    return featureCount;
}

void simDescribeFeature(uint32_t index, TavikFeature *described) {
    const Feature &feature = features[index];
    memset(described, 0, sizeof *described);
    snprintf(described->name, sizeof described->name, "%s", feature.name);
    described->type = feature.type;
    // A command is executed, which is its writing; every other feature is read and set.
    described->access = feature.type == tavikFeatureCommand ? tavikFeatureWritable
                                                            : tavikFeatureReadable | tavikFeatureWritable;
    described->hasRange = isNumber(feature) ? 1 : 0;
    described->minimum = feature.minimum;
    described->maximum = feature.maximum;
    snprintf(described->unit, sizeof described->unit, "%s", feature.unit);
}

QCam_Err readSimFeature(const SimCameraSettings &settings, const char *name, char *value, uint32_t valueSize,
                        char *message, uint32_t messageSize) {
    clearMessage(message, messageSize);
    clearMessage(value, valueSize);
    int key = findFeature(name, strlen(name), message, messageSize);
    if (key == featureCount) {
        return qerrInvalidValue;
    }
    if (features[key].type == tavikFeatureCommand) {
        return refuse(qerrNotSupported, message, messageSize, name, strlen(name), "a command, which has no value");
    }
    char text[40];
    if (isNumber(features[key])) {
        formatFeatureNumber(numberIn(settings, key), text, sizeof text);
    } else {
        snprintf(text, sizeof text, "%s", triggerModeEntries[settings.triggerModeOn ? 1 : 0]);
    }
    if (strlen(text) >= valueSize) {
        char why[64];
        snprintf(why, sizeof why, "the value does not fit in %u bytes", static_cast<unsigned>(valueSize));
        return refuse(qerrBufferTooSmall, message, messageSize, name, strlen(name), why);
    }
    memcpy(value, text, strlen(text) + 1);
    return qerrSuccess;
}

QCam_Err checkSimCommand(const char *name, char *message, uint32_t messageSize) {
    clearMessage(message, messageSize);
    int key = findFeature(name, strlen(name), message, messageSize);
    if (key == featureCount) {
        return qerrInvalidValue;
    }
    if (features[key].type != tavikFeatureCommand) {
        return refuse(qerrNotSupported, message, messageSize, name, strlen(name), "not a command");
    }
    return qerrSuccess;
}
