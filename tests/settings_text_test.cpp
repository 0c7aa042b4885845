// The drivers' shared settings-text reader: items, whole numbers, and the refusals every driver shares.
#include <gtest/gtest.h>

#include <string.h>

#include <climits>
#include <string>
#include <vector>

#include "settings_text.h"

namespace {

// Pins down how settings text is split into items, read as whole numbers, matched to keys and
// quoted in refusals. The helpers here wrap C strings as pointer and length, and a small key table
// feeds the reader, whose results collect in a Taken. Refusals are compared as exact text, so a
// change of wording fails here.
SettingsText textOf(const char *text) {
    return SettingsText{text, strlen(text)};
}

std::vector<std::string> itemsOf(const char *text) {
    std::vector<std::string> items;
    SettingsItems rest = settingsItems(textOf(text), ',');
    SettingsText item;
    // Each call advances rest and fills item until nothing is left. An item is copied by its
    // length, as it points into the text and has no terminator of its own.
    while (settingsNextItem(&rest, &item)) {
        items.emplace_back(item.begin, item.length);
    }
    return items;
}

// An item left empty anywhere comes as one, so that a trailing comma is refused like ",," is.
TEST(SettingsText, EverySeparatorStartsAnItem) {
    using Items = std::vector<std::string>;
    // Empty text is the exception: it holds no item, while n separators otherwise give n + 1.
    EXPECT_EQ(itemsOf(""), Items{});
    EXPECT_EQ(itemsOf("a"), Items{"a"});
    EXPECT_EQ(itemsOf("a,bc"), (Items{"a", "bc"}));
    EXPECT_EQ(itemsOf("a,"), (Items{"a", ""}));
    EXPECT_EQ(itemsOf(",a"), (Items{"", "a"}));
    EXPECT_EQ(itemsOf(","), (Items{"", ""}));
    EXPECT_EQ(itemsOf("a,,b"), (Items{"a", "", "b"}));
}

TEST(SettingsText, WholeNumbersOnlyWithinTheirRange) {
    struct Case {
        const char *text;
        long long minimum, maximum;
        bool taken;
        long long value;
    } cases[] = {
        {"0", 0, 9, true, 0},
        {"009", 0, 9, true, 9},
        {"10", 0, 9, false, 0},
        {"-1", 0, 9, false, 0},
        {"-1", -1, 9, true, -1},
        {"-", -1, 9, false, 0},
        {"", 0, 9, false, 0},
        {"+1", 0, 9, false, 0},
        {" 1", 0, 9, false, 0},
        {"1 ", 0, 9, false, 0},
        {"0x1", 0, 9, false, 0},
        {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
        {"4294967295", 0, UINT32_MAX, true, UINT32_MAX},
        {"4294967296", 0, UINT32_MAX, false, 0},
        {"9223372036854775807", 0, LLONG_MAX, true, LLONG_MAX},
        {"9223372036854775808", 0, LLONG_MAX, false, 0},
        {"99999999999999999999999", 0, LLONG_MAX, false, 0},
    };
    for (const Case &c : cases) {
        // Refused rows expect 0 as well, so a refusal must not leave a partly read number here.
        long long value = 0;
        EXPECT_EQ(settingsWholeNumber(textOf(c.text), c.minimum, c.maximum, &value), c.taken) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A reader with keys a, b (repeatable) and c that records what it took.
struct Taken {
    // One "index:value " per setting taken, in the order of arrival.
    std::string values;
};

// The index returned is also the key's bit in the repeatable and given masks; -1 means unknown.
int findKey(SettingsText key) {
    const char *const names[] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        if (settingsTextIs(key, names[k])) {
            return k;
        }
    }
    return -1;
}

// Returns null when the value is taken, else the reason that ends the refusal message.
const char *take(void *target, int key, SettingsText value) {
    if (settingsTextIs(value, "bad")) {
        return "not that";
    }
    static_cast<Taken *>(target)->values += std::to_string(key) + ":" + std::string(value.begin, value.length) + " ";
    return nullptr;
}

// The mask 1u << 1 marks index 1, b, as repeatable, so it must follow the order of names in
// findKey.
const SettingsKeys testKeys = {findKey, 1u << 1, "unknown key; the keys are a, b, c", take};

TEST(SettingsText, ReadsEachSettingOnceUnlessRepeatable) {
    Taken taken;
    uint32_t given = 0;
    char error[128] = "";
    // Empty settings between semicolons are skipped, and a value starts after the first '=', so
    // b=x=y yields x=y. Bits 0 and 1 make given 3.
    ASSERT_TRUE(readSettingsText(";a=1;;b=;b=x=y;", testKeys, &taken, &given, error, sizeof error)) << error;
    EXPECT_EQ(taken.values, "0:1 1: 1:x=y ");
    EXPECT_EQ(given, 3u);
    // Null text counts as no settings, and the mask left at 3 must be cleared.
    ASSERT_TRUE(readSettingsText(nullptr, testKeys, &taken, &given, error, sizeof error));
    EXPECT_EQ(given, 0u);

    struct Case {
        const char *text;
        const char *refusal;
    } cases[] = {
        {"a=1;c", "setting 'c': expected key=value"},
        {"a=1;d=2", "setting 'd=2': unknown key; the keys are a, b, c"},
        {"=2", "setting '=2': unknown key; the keys are a, b, c"},
        {"A=2", "setting 'A=2': unknown key; the keys are a, b, c"},
        {"a=1;b=2;a=1", "setting 'a=1': the key is given twice"},
        {"c=bad", "setting 'c=bad': not that"},
    };
    for (const Case &c : cases) {
        char refusal[128] = "";
        // The given mask is optional, hence the null.
        EXPECT_FALSE(readSettingsText(c.text, testKeys, &taken, nullptr, refusal, sizeof refusal)) << c.text;
        EXPECT_STREQ(refusal, c.refusal) << c.text;
    }
}

// One escaping rule for what a refusal quotes, whatever the bytes, and the reason whole in a small room.
TEST(SettingsText, RefusalsQuoteTheSettingEscaped) {
    char out[128];
    // Backslash and control bytes are escaped, as are 0x7f and 0xff; quotes pass through
    // unchanged.
    std::string setting("k=\\\n\t\r\x01\x7f\xff\"'", 11);
    settingsRefusal(out, sizeof out, SettingsText{setting.data(), setting.size()}, "why");
    EXPECT_STREQ(out, "setting 'k=\\\\\\n\\t\\r\\x01\\x7f\\xff\"'': why");

    const char nul[] = {'k', '=', '\0', '1'};
    // The length carries the text past the NUL, shown as \x00 and followed by the plain 1.
    settingsRefusal(out, sizeof out, SettingsText{nul, sizeof nul}, "why");
    EXPECT_STREQ(out, "setting 'k=\\x001': why");

    // The shortened message takes 24 characters and a terminator, 25 of 26 bytes. The spare byte
    // cannot hold another two-character escape, so the cut falls between escapes and the reason
    // stays whole.
    char small[26];
    settingsRefusal(small, sizeof small, textOf("key=\\\\\\\\\\\\\\\\"), "why");
    EXPECT_STREQ(small, "setting 'key=\\\\...': why");
}

}  // namespace
