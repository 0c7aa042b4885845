// What both drivers say of their features: the nearest names to one the camera lacks, and a number as a setting writes it.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "feature_texts.h"

namespace {

std::string refusalOf(const std::string &name, const std::vector<std::string> &features, uint32_t messageSize = 256) {
    NearestFeatures nearest;
    nearestFeaturesBegin(&nearest, name.data(), name.size());
    for (const std::string &feature : features) {
        nearestFeaturesOffer(&nearest, feature.c_str());
    }
    char message[256];
    memset(message, 'z', sizeof message);
    nearestFeaturesRefusal(&nearest, message, messageSize);
    return std::string(message, strnlen(message, sizeof message));
}

TEST(FeatureTexts, TheNearestFeaturesAreNamedByEdits) {
    const std::string tooLong(64, 'G');  // no TavikFeature holds it: never named
    const std::vector<std::string> camera = {tooLong, "GainAuto", "Gain", "GainRaw", "ExposureTime",
                                             "AcquisitionFrameRate"};
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        // Two neighbours swapped are one edit; a part of a name costs one more; the shorter first of those as near.
        {"Gian", "Gian: no such feature; nearest: Gain, GainRaw, GainAuto"},
        {"FrameRate", "FrameRate: no such feature; nearest: AcquisitionFrameRate"},
        {"gainraw", "gainraw: no such feature; nearest: GainRaw"},
        // More than one edit farther than the nearest is not named.
        {"ExposureTim", "ExposureTim: no such feature; nearest: ExposureTime"},
        {tooLong, tooLong.substr(0, 60) + ": no such feature; nearest: GainAuto, GainRaw, Gain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.name, camera), c.message);
    }
    EXPECT_EQ(refusalOf("Gain", {}), "Gain: no such feature") << "a camera without features";
    EXPECT_EQ(refusalOf("Gian", camera, 12), "Gian: no su") << "cut, and terminated";
    EXPECT_EQ(refusalOf("Gian", camera, 0), std::string(256, 'z')) << "nothing written without room";
}

TEST(FeatureTexts, ANumberIsWrittenInTheFewestDigitsThatReadBackTheSame) {
    struct Case {
        double value;
        size_t size;
        bool written;
        const char *text;
    } cases[] = {
        {0, 40, true, "0"},
        {10000000, 40, true, "10000000"},
        {-2.5, 40, true, "-2.5"},
        {0.1, 40, true, "0.1"},
        {0.1 + 0.2, 40, true, "0.30000000000000004"},
        {1e-7, 40, true, "1e-07"},
        {1e20, 40, true, "1e+20"},
        {5000.5, 7, true, "5000.5"},
        {5000.5, 6, false, ""},
        {INFINITY, 40, false, ""},
        {NAN, 40, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char text[40];
        memset(text, 'z', sizeof text);
        EXPECT_EQ(formatFeatureNumber(c.value, text, c.size), c.written);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
