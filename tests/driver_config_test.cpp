// The drivers' shared configuration reader: items, whole numbers, and the refusals every driver shares.
#include <gtest/gtest.h>

#include <string.h>

#include <climits>
#include <string>
#include <vector>

#include "driver_config.h"

namespace {

// Checks the shared configuration reader from its smallest part up: splitting text into items,
// parsing whole numbers, reading key=value settings, and wording refusals. The helpers turn C
// strings into the pointer-and-length texts the reader works on, and collect split items for
// comparison. For whole settings, a small reader of three keys stands in for a driver: one
// callback maps a key to its index, the other records or refuses the value, and the tests compare
// that record, the bits of the keys given and the exact refusal text.
ConfigText textOf(const char *text) {
    return ConfigText{text, strlen(text)};
}

std::vector<std::string> itemsOf(const char *text) {
    std::vector<std::string> items;
    ConfigItems rest = configItems(textOf(text), ',');
    ConfigText item;
    while (configNextItem(&rest, &item)) {
        // An item is a stretch of the original text, not a terminated string, so it is copied by
        // its length.
        items.emplace_back(item.begin, item.length);
    }
    return items;
}

// An item left empty anywhere comes as one, so that a trailing comma is refused like ",," is.
TEST(DriverConfig, EverySeparatorStartsAnItem) {
    using Items = std::vector<std::string>;
    EXPECT_EQ(itemsOf(""), Items{});
    EXPECT_EQ(itemsOf("a"), Items{"a"});
    EXPECT_EQ(itemsOf("a,bc"), (Items{"a", "bc"}));
    EXPECT_EQ(itemsOf("a,"), (Items{"a", ""}));
    EXPECT_EQ(itemsOf(",a"), (Items{"", "a"}));
    EXPECT_EQ(itemsOf(","), (Items{"", ""}));
    EXPECT_EQ(itemsOf("a,,b"), (Items{"a", "", "b"}));
}

TEST(DriverConfig, WholeNumbersOnlyWithinTheirRange) {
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
        long long value = 0;
        EXPECT_EQ(configWholeNumber(textOf(c.text), c.minimum, c.maximum, &value), c.taken) << c.text;
        // Refused rows expect 0, the value set before the call, so a refusal that wrote a partial
        // number would show here.
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// A reader with keys a, b (repeatable) and c that records what it took.
struct Taken {
    std::string values;
};

int findKey(ConfigText key) {
    const char *const names[] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        if (configTextIs(key, names[k])) {
            return k;
        }
    }
    return -1;
}

// Null accepts the value; a returned text becomes the reason at the end of the refusal, as "not
// that" does for c=bad.
const char *take(void *target, int key, ConfigText value) {
    if (configTextIs(value, "bad")) {
        return "not that";
    }
    static_cast<Taken *>(target)->values += std::to_string(key) + ":" + std::string(value.begin, value.length) + " ";
    return nullptr;
}

// The mask's bits follow findKey's indexes: bit 1 lets b repeat, while a second a is refused.
const ConfigKeys testKeys = {findKey, 1u << 1, "unknown key; the keys are a, b, c", take};

TEST(DriverConfig, ReadsEachSettingOnceUnlessRepeatable) {
    Taken taken;
    uint32_t given = 0;
    char error[128] = "";
    // Empty settings between semicolons are skipped, b= passes an empty value, and only the first
    // equals sign splits, so b receives x=y.
    ASSERT_TRUE(readDriverConfig(";a=1;;b=;b=x=y;", testKeys, &taken, &given, error, sizeof error)) << error;
    EXPECT_EQ(taken.values, "0:1 1: 1:x=y ");
    // Bit 0 for a and bit 1 for b make 3, however often b came.
    EXPECT_EQ(given, 3u);
    // Null text counts as no settings, and the 3 left from the call before must be cleared.
    ASSERT_TRUE(readDriverConfig(nullptr, testKeys, &taken, &given, error, sizeof error));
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
        EXPECT_FALSE(readDriverConfig(c.text, testKeys, &taken, nullptr, refusal, sizeof refusal)) << c.text;
        EXPECT_STREQ(refusal, c.refusal) << c.text;
    }
}

// One escaping rule for what a refusal quotes, whatever the bytes, and the reason whole in a small room.
TEST(DriverConfig, RefusalsQuoteTheSettingEscaped) {
    char out[128];
    // The explicit length counts the eleven bytes after escapes are resolved.
    std::string setting("k=\\\n\t\r\x01\x7f\xff\"'", 11);
    configRefusal(out, sizeof out, ConfigText{setting.data(), setting.size()}, "why");
    EXPECT_STREQ(out, "setting 'k=\\\\\\n\\t\\r\\x01\\x7f\\xff\"'': why");

    // No terminator here: the zero byte is part of the setting, and sizeof gives its true length,
    // 4.
    const char nul[] = {'k', '=', '\0', '1'};
    configRefusal(out, sizeof out, ConfigText{nul, sizeof nul}, "why");
    EXPECT_STREQ(out, "setting 'k=\\x001': why");

    // The expected text takes 24 characters and its terminator, 25 of the 26 bytes. Another
    // escaped backslash needs two, so the last byte stays unused rather than holding half an
    // escape.
    char small[26];
    configRefusal(small, sizeof small, textOf("key=\\\\\\\\\\\\\\\\"), "why");
    EXPECT_STREQ(small, "setting 'key=\\\\...': why");
}

}  // namespace
