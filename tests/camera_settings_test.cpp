// The settings text's rules, which all three front ends apply: names, values, numbers, room.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "camera_settings.h"
#include "settings_pairs.h"

namespace {

// Both accepted pairs go in first and the refused ones then run on the same builder, so a refusal
// that wrote even a separator or part of a name would show up in the text.
TEST(SettingsTextBuilder, PairsAreJoinedInOrderAndRefusalsLeaveTheTextAsItWas) {
    char text[32];
    char error[settingsErrorSize];
    SettingsTextBuilder settings;
    // 32 bytes hold 31 characters and the terminator, which is the limit the length refusal names.
    beginSettingsText(&settings, text, sizeof text);
    // Name and value are passed with their lengths, here 7 for GainRaw and 1 for its value, so
    // neither has to end in a terminator.
    ASSERT_TRUE(appendSetting(&settings, "GainRaw", 7, "1", 1, error, sizeof error));
    ASSERT_TRUE(appendSetting(&settings, "PixelFormat", 11, "Mono16", 6, error, sizeof error));
    EXPECT_STREQ(text, "GainRaw=1 PixelFormat=Mono16");
    struct Refused {
        std::string name, value, reason;
    };
    // The accepted text takes 28 of the 31 characters, and Width=64 with its separating space
    // needs 9 more, 37 in all. Name=a b would need 37 too, yet its reason is the space: a bad name
    // or value is reported ahead of missing room. In the last row the value holds both ';' and
    // '=', and the more specific ';' reason wins.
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
        // QCAM_SIM's habit, NAME=VALUE;NAME=VALUE, said for what it is.
        {"Gain", "2;Width=4", "the value of setting 'Gain' goes on with ';Width=4': settings are separated by "
                              "spaces, not ';'"},
    };
    for (const Refused &r : refused) {
        EXPECT_FALSE(appendSetting(&settings, r.name.data(), r.name.size(), r.value.data(), r.value.size(), error,
                                   sizeof error));
        EXPECT_EQ(std::string(error), r.reason);
        // Checked after each refusal, not once at the end, so a failure points at the row that
        // changed the text.
        EXPECT_STREQ(text, "GainRaw=1 PixelFormat=Mono16");
    }
}

TEST(SettingsTextBuilder, NumbersAreWholeInTheirDigitsAndOthersReadBackTheSame) {
    char text[40];
    // A whole number is written in plain digits within the signed 64-bit range: -2^63 still is,
    // 2^63 turns to an exponent. Fractions take as many digits as reading back needs, so 0.1 stays
    // short while 0.1 + 0.2 needs 17. The literal 9007199254740993 is 2^53 + 1, which no double
    // holds, so it is already ...992 before it is formatted.
    const std::pair<double, const char *> cases[] = {
        {5000, "5000"}, {-3, "-3"}, {0, "0"}, {1.5, "1.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
        {9007199254740993.0, "9007199254740992"}, {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9.223372036854776e+18"}, {1e-300, "1e-300"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(formatSettingNumber(c.first, text, sizeof text)) << c.second;
        EXPECT_STREQ(text, c.second);
        // Exact equality on purpose: a digit too few would read back as a neighbouring double.
        EXPECT_EQ(strtod(text, nullptr), c.first);
    }
    // Infinity and NaN have no decimal form, so they are refused, not written as words.
    EXPECT_FALSE(formatSettingNumber(1.0 / 0.0, text, sizeof text));
    EXPECT_FALSE(formatSettingNumber(0.0 / 0.0, text, sizeof text));
    // Six digits and the terminator need 7 bytes; a number that does not fit is refused, not cut
    // short.
    EXPECT_FALSE(formatSettingNumber(123456, text, 4));
}

// Integer classes keep every digit, where the same numbers through a double would not.
TEST(SettingsTextBuilder, IntegersAreWrittenExactlyOverTheirWholeRange) {
    // The longest results have 20 characters, either 20 digits or a sign and 19, so 21 bytes would
    // do.
    char text[24];
    // Doubles near 2^60 lie 256 apart, so 2^60 + 1 would lose its last digit on the way through
    // one, and INT64_MAX would become 2^63.
    const std::pair<int64_t, const char *> signedCases[] = {
        {INT64_MIN, "-9223372036854775808"}, {INT64_MAX, "9223372036854775807"},
        {(int64_t{1} << 60) + 1, "1152921504606846977"}, {-128, "-128"}, {0, "0"}};
    for (const auto &c : signedCases) {
        ASSERT_TRUE(formatSettingInteger(c.first, text, sizeof text)) << c.second;
        EXPECT_STREQ(text, c.second);
    }
    // Both large values lie above INT64_MAX, out of reach of the signed formatter.
    const std::pair<uint64_t, const char *> unsignedCases[] = {
        {UINT64_MAX, "18446744073709551615"}, {(uint64_t{1} << 63) + 1, "9223372036854775809"}, {0, "0"}};
    for (const auto &c : unsignedCases) {
        ASSERT_TRUE(formatSettingUnsigned(c.first, text, sizeof text)) << c.second;
        EXPECT_STREQ(text, c.second);
    }
    EXPECT_FALSE(formatSettingUnsigned(UINT64_MAX, text, 20));  // 20 digits and the terminator need 21
    EXPECT_TRUE(formatSettingUnsigned(UINT64_MAX, text, 21));
    // The sign takes a byte as well: 1 + 19 digits + the terminator make 21, one more than given.
    EXPECT_FALSE(formatSettingInteger(INT64_MIN, text, 20));
    // With no bytes at all, not even the terminator has room.
    EXPECT_FALSE(formatSettingInteger(1, text, 0));
}

TEST(SettingsTextBuilder, AWholeTextIsCheckedPairByPair) {
    char error[settingsErrorSize];
    EXPECT_TRUE(checkSettingsText("ExposureTimeAbs=5000 GainRaw=1", error, sizeof error));
    // Spaces before, between and after pairs may repeat; they do not count as empty pairs.
    EXPECT_TRUE(checkSettingsText("  A=1   B=x  ", error, sizeof error));
    EXPECT_TRUE(checkSettingsText("", error, sizeof error));
    // The first pair is good, so the error has to name the second.
    EXPECT_FALSE(checkSettingsText("A=1 GainRaw", error, sizeof error));
    EXPECT_STREQ(error, "setting 'GainRaw' is not NAME=VALUE");
    // The first '=' ends the name, which leaves 1=2 as the value of A.
    EXPECT_FALSE(checkSettingsText("A=1=2", error, sizeof error));
    EXPECT_STREQ(error,
                 "the value of setting 'A' has a space, '=' or a control character, which the settings text cannot carry");
    EXPECT_FALSE(checkSettingsText("=1", error, sizeof error));
    EXPECT_STREQ(error, "a setting has an empty name");
    // A tab does not separate pairs; it stays in the value of A and is refused there as a control
    // character.
    EXPECT_FALSE(checkSettingsText("A=1\tB=2", error, sizeof error));
    EXPECT_FALSE(checkSettingsText("ExposureTime=5000;Gain=2", error, sizeof error));
    EXPECT_STREQ(error, "the value of setting 'ExposureTime' goes on with ';Gain=2': settings are separated by "
                        "spaces, not ';'");
    // A ';' with no pair after it is a value's own character.
    EXPECT_TRUE(checkSettingsText("Name=a;b", error, sizeof error));
    // The room every front end reads a text into: 4095 characters, not one more.
    std::string longest = "A=" + std::string(settingsTextSize - 3, 'x');
    // The two characters of A= and settingsTextSize - 3 of x make settingsTextSize - 1, leaving
    // one byte for the terminator.
    EXPECT_TRUE(checkSettingsText(longest.c_str(), error, sizeof error));
    EXPECT_FALSE(checkSettingsText((longest + "x").c_str(), error, sizeof error));
    EXPECT_STREQ(error, "the settings are longer than 4095 characters");
}

// The drivers take numbers in decimal only: every number a front end writes is one, whole where it
// is an integer, and the forms other readers take otherwise are not.
TEST(SettingsPairs, ValuesAreNumbersInDecimalOnly) {
    struct Case {
        const char *value;
        // The results expected with the last argument false and true. Whole goes by the way a
        // number is written, not by its value: 10.0 and 1E4 are decimal but not whole.
        bool decimal, whole;
    } cases[] = {
        {"0", true, true}, {"5000", true, true}, {"-3", true, true}, {"-0", true, true},
        {"18446744073709551615", true, true}, {"0.5", true, false}, {"-1.5e-07", true, false},
        {"1E4", true, false}, {"9.223372036854776e+18", true, false}, {"10.0", true, false},
        {"", false, false}, {"-", false, false}, {"0x10", false, false}, {"0X1p4", false, false},
        {"010", false, false}, {"00", false, false}, {"-01", false, false}, {"00.5", false, false},
        {"+2", false, false}, {".5", false, false}, {"5.", false, false}, {"1e", false, false},
        {"1e+", false, false}, {"inf", false, false}, {"nan", false, false}, {" 1", false, false},
        {"1 ", false, false}, {"12abc", false, false}, {"1.5.2", false, false}, {"--1", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isDecimalSettingNumber(c.value, strlen(c.value), false), c.decimal) << c.value;
        EXPECT_EQ(isDecimalSettingNumber(c.value, strlen(c.value), true), c.whole) << c.value;
    }
    // The x lies past the length of 2, so only 10 is judged.
    EXPECT_TRUE(isDecimalSettingNumber("10x", 2, true)) << "the value ends at the length given";
    char text[40];
    // These include exponents of either sign and a negative zero, so the formatter's output is
    // held to the same rule that the table above spells out.
    for (double number : {5000.0, -3.0, 0.1 + 0.2, 1e-300, 1e300, 9223372036854775808.0, -0.0, 2.5e-5}) {
        ASSERT_TRUE(formatSettingNumber(number, text, sizeof text));
        EXPECT_TRUE(isDecimalSettingNumber(text, strlen(text), false)) << text;
    }
    // The braces give the small numbers the type of the limits, since the elements of such a list
    // must agree on one type.
    for (int64_t number : {INT64_MIN, INT64_MAX, int64_t{0}, int64_t{-128}}) {
        ASSERT_TRUE(formatSettingInteger(number, text, sizeof text));
        EXPECT_TRUE(isDecimalSettingNumber(text, strlen(text), true)) << text;
    }
    // Twenty digits, above the signed range, still count as whole.
    ASSERT_TRUE(formatSettingUnsigned(UINT64_MAX, text, sizeof text));
    EXPECT_TRUE(isDecimalSettingNumber(text, strlen(text), true)) << text;
}

}  // namespace
