// What both drivers say about their features: the names nearest a name the camera lacks, and a number in the settings' form.
#ifndef TAVIK_CORE_FEATURE_TEXTS_H
#define TAVIK_CORE_FEATURE_TEXTS_H

#include <stddef.h>
#include <stdint.h>

enum {
    nearestFeaturesKept = 3,
    featureNameCapacity = 64  // a name and its terminator, as TavikFeature holds it
};

// The camera's features nearest to a name it lacks, gathered as the driver walks its features. A
// feature is nearer the fewer single-character edits (an insertion, a deletion, a change, two
// neighbours swapped; a letter's case is no edit) turn the name into the feature's name, or into a
// part of it with one edit more for the rest: "Gian" is 1 from Gain and 2 from GainAuto, "FrameRate"
// 1 from AcquisitionFrameRate. Kept: the three nearest, of two as near the one nearer the name's
// length first, then the one offered first; named: those of them at most 1 edit farther than the
// nearest.
struct NearestFeatures {
    const char *name;  // the name refused: not terminated, and kept by the caller meanwhile
    size_t nameLength;
    uint32_t count;
    uint32_t edits[nearestFeaturesKept];
    char names[nearestFeaturesKept][featureNameCapacity];
};

void nearestFeaturesBegin(NearestFeatures *nearest, const char *name, size_t nameLength);

// One of the camera's features; a name that does not fit featureNameCapacity is passed over.
void nearestFeaturesOffer(NearestFeatures *nearest, const char *feature);

// "NAME: no such feature; nearest: A, B, C" (at most 60 characters of the name), terminated within
// messageSize bytes; nothing written when message is null or messageSize 0. Without a feature
// offered, "NAME: no such feature".
void nearestFeaturesRefusal(const NearestFeatures *nearest, char *message, uint32_t messageSize);

// A feature's number as a setting of it is written (isDecimalSettingNumber's form, '.' whatever the
// locale): the fewest significant digits that read back as the same number ("0.1", "5000.5",
// "1e-07"), terminated within size bytes. False, with text empty where size allows, for a number
// that is not finite or a text that does not fit.
bool formatFeatureNumber(double value, char *text, size_t size);

#endif
