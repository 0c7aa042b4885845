// The settings text's rules, which all three front ends apply: names, values, numbers, room.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "camera_settings.h"

namespace {

TEST(SettingsText, PairsAreJoinedInOrderAndRefusalsLeaveTheTextAsItWas) {
    char text[32];
    char error[settingsErrorSize];
    SettingsText settings;
    beginSettingsText(&settings, text, sizeof text);
    ASSERT_TRUE(appendSetting(&settings, "GainRaw", 7, "1", 1, error, sizeof error));
    ASSERT_TRUE(appendSetting(&settings, "PixelFormat", 11, "Mono16", 6, error, sizeof error));
    EXPECT_STREQ(text, "GainRaw=1 PixelFormat=Mono16");
    struct Refused {
        std::string name, value, reason;
    };
    const Refused refused[] = {
        {"", "1", "a setting has an empty name"},
        {"Gain-Raw", "1", "setting name 'Gain-Raw' has a character other than a letter, a digit or '_'"},
        {"Gain\xc3\xa9", "1", "setting name 'Gain\xc3\xa9' has a character other than a letter, a digit or '_'"},
        {"Gain", "", "setting 'Gain' has an empty value"},
        {"Name", "a b", "the value of setting 'Name' has a space, '=' or a control character, which the settings "
                        "text cannot carry"},
        {"Name", "a=b", "the value of setting 'Name' has a space, '=' or a control character, which the settings "
                        "text cannot carry"},
        {"Name", "a\tb", "the value of setting 'Name' has a space, '=' or a control character, which the settings "
                         "text cannot carry"},
        {"Width", "64", "the settings are longer than 31 characters"},
    };
    for (const Refused &r : refused) {
        EXPECT_FALSE(appendSetting(&settings, r.name.data(), r.name.size(), r.value.data(), r.value.size(), error,
                                   sizeof error));
        EXPECT_EQ(std::string(error), r.reason);
        EXPECT_STREQ(text, "GainRaw=1 PixelFormat=Mono16");
    }
}

TEST(SettingsText, NumbersAreWholeInTheirDigitsAndOthersReadBackTheSame) {
    char text[40];
    const std::pair<double, const char *> cases[] = {
        {5000, "5000"}, {-3, "-3"}, {0, "0"}, {1.5, "1.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
        {9007199254740993.0, "9007199254740992"}, {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9.223372036854776e+18"}, {1e-300, "1e-300"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(formatSettingNumber(c.first, text, sizeof text)) << c.second;
        EXPECT_STREQ(text, c.second);
        EXPECT_EQ(strtod(text, nullptr), c.first);
    }
    EXPECT_FALSE(formatSettingNumber(1.0 / 0.0, text, sizeof text));
    EXPECT_FALSE(formatSettingNumber(0.0 / 0.0, text, sizeof text));
    EXPECT_FALSE(formatSettingNumber(123456, text, 4));
}

TEST(SettingsText, AWholeTextIsCheckedPairByPair) {
    char error[settingsErrorSize];
    EXPECT_TRUE(checkSettingsText("ExposureTimeAbs=5000 GainRaw=1", error, sizeof error));
    EXPECT_TRUE(checkSettingsText("  A=1   B=x  ", error, sizeof error));
    EXPECT_TRUE(checkSettingsText("", error, sizeof error));
    EXPECT_FALSE(checkSettingsText("A=1 GainRaw", error, sizeof error));
    EXPECT_STREQ(error, "setting 'GainRaw' is not NAME=VALUE");
    EXPECT_FALSE(checkSettingsText("A=1=2", error, sizeof error));
    EXPECT_STREQ(error,
                 "the value of setting 'A' has a space, '=' or a control character, which the settings text cannot carry");
    EXPECT_FALSE(checkSettingsText("=1", error, sizeof error));
    EXPECT_STREQ(error, "a setting has an empty name");
    EXPECT_FALSE(checkSettingsText("A=1\tB=2", error, sizeof error));
}

}  // namespace
