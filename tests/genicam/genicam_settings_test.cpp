// The GenICam driver's settings parser: what each key sets and the refusal of every malformed form.
#include <gtest/gtest.h>

#include <string>

#include "genicam_settings.h"

namespace {

// A null pointer, an empty text and a text of separators alone are all accepted: the empty pieces
// between semicolons are skipped, not refused as settings without a key.
TEST(GenicamSettings, DefaultsWhenUnsetOrEmpty) {
    for (const char *text : {static_cast<const char *>(nullptr), "", ";;"}) {
        GenicamSettings settings;
        char error[genicamSettingsErrorSize] = "";
        ASSERT_TRUE(parseGenicamSettings(text, &settings, error, sizeof error)) << error;
        EXPECT_EQ(settings.addressCount, 0u);
        EXPECT_TRUE(settings.interfaceEnabled[genicamGigEVision]);
        EXPECT_TRUE(settings.interfaceEnabled[genicamUSB3Vision]);
        EXPECT_FALSE(settings.interfaceEnabled[genicamFake]);
        EXPECT_EQ(settings.timeoutMs, 2000u);
        EXPECT_STREQ(settings.pixelFormat, "");
    }
}

// Keys may come in any order, and address may be repeated with other keys in between; the
// addresses are kept in the order given. A list of interfaces replaces the defaults instead of
// adding to them, so USB3Vision, on by default, is off here because it is not named. An address
// ending in 255 is accepted, since the parser is given no netmask by which to call it a broadcast
// address.
TEST(GenicamSettings, EveryKeyRead) {
    GenicamSettings settings;
    char error[genicamSettingsErrorSize] = "";
    ASSERT_TRUE(parseGenicamSettings("address=192.168.1.20;interfaces=Fake,GigEVision;timeout=150;"
                                     "pixelformat=Mono12;address=10.0.0.255",
                                     &settings, error, sizeof error))
        << error;
    ASSERT_EQ(settings.addressCount, 2u);
    EXPECT_STREQ(settings.addresses[0], "192.168.1.20");
    EXPECT_STREQ(settings.addresses[1], "10.0.0.255");
    EXPECT_TRUE(settings.interfaceEnabled[genicamGigEVision]);
    EXPECT_FALSE(settings.interfaceEnabled[genicamUSB3Vision]);
    EXPECT_TRUE(settings.interfaceEnabled[genicamFake]);
    EXPECT_EQ(settings.timeoutMs, 150u);
    EXPECT_STREQ(settings.pixelFormat, "Mono12");

    // The same object is parsed into again while GigEVision and Fake are still on from the text
    // above, so this shows that none switches them off.
    ASSERT_TRUE(parseGenicamSettings("interfaces=none", &settings, error, sizeof error));
    for (bool enabled : settings.interfaceEnabled) {
        EXPECT_FALSE(enabled);
    }

    // The addresses next to those that name no camera are cameras' own.
    ASSERT_TRUE(parseGenicamSettings("address=0.0.0.1;address=223.255.255.255;address=240.0.0.1;address=255.255.255.254",
                                     &settings, error, sizeof error))
        << error;
    // Four is the most that a text may give. The first text left 2 addresses in this object, so a
    // count of 4 also shows that addresses do not pile up from one parse to the next: 2 and 4 more
    // would have gone over the limit.
    EXPECT_EQ(settings.addressCount, 4u);
}

// The refusals are compared whole, so a change of wording in the parser has to be made here too.
// Each quotes only the setting at fault, not the text around it: of five addresses, the message
// names the fifth.
TEST(GenicamSettings, RefusalsSayWhichSettingAndWhy) {
    struct Case {
        const char *text;
        const char *refusal;
    };
    // Some rows guard less obvious rules. The timeout of twenty nines is too large for 64 bits and
    // must be refused, not wrapped into the range. Keys are matched by case, so Timeout is unknown
    // even after a valid timeout. A repeated key is refused even when both values agree. Line
    // breaks, control characters and backslashes are quoted in escaped form, which keeps the
    // refusal on one line.
    const Case cases[] = {
        {"address", "setting 'address': expected key=value"},
        {"address=1.2.3", "setting 'address=1.2.3': expected an IPv4 address such as 192.168.1.20"},
        {"address=1.2.3.256", "setting 'address=1.2.3.256': expected an IPv4 address such as 192.168.1.20"},
        {"address=01.2.3.4", "setting 'address=01.2.3.4': expected an IPv4 address such as 192.168.1.20"},
        {"address=1.2.3.4.", "setting 'address=1.2.3.4.': expected an IPv4 address such as 192.168.1.20"},
        {"address=1.1.1.1;address=1.1.1.2;address=1.1.1.3;address=1.1.1.4;address=1.1.1.5",
         "setting 'address=1.1.1.5': at most 4 addresses"},
        {"interfaces=", "setting 'interfaces=': expected none, or some of GigEVision, USB3Vision, Fake, separated by commas"},
        {"interfaces=Fake,", "setting 'interfaces=Fake,': expected none, or some of GigEVision, USB3Vision, Fake, separated by commas"},
        {"interfaces=gige", "setting 'interfaces=gige': expected none, or some of GigEVision, USB3Vision, Fake, separated by commas"},
        {"timeout=0", "setting 'timeout=0': expected a whole number of milliseconds from 1 to 600000"},
        {"timeout=600001", "setting 'timeout=600001': expected a whole number of milliseconds from 1 to 600000"},
        {"timeout=-5", "setting 'timeout=-5': expected a whole number of milliseconds from 1 to 600000"},
        {"timeout=99999999999999999999", "setting 'timeout=99999999999999999999': expected a whole number of milliseconds from 1 to 600000"},
        {"pixelformat=", "setting 'pixelformat=': expected a pixel format name such as Mono8 or Mono16"},
        {"pixelformat=Mono 8", "setting 'pixelformat=Mono 8': expected a pixel format name such as Mono8 or Mono16"},
        {"camera=1", "setting 'camera=1': unknown key; the keys are address, interfaces, timeout, pixelformat"},
        {"pixelformat=\n\x01\\", "setting 'pixelformat=\\n\\x01\\\\': expected a pixel format name such as Mono8 or Mono16"},
        {"timeout=1;Timeout=2", "setting 'Timeout=2': unknown key; the keys are address, interfaces, timeout, pixelformat"},
        // Well-formed addresses that name no camera.
        {"address=0.0.0.0", "setting 'address=0.0.0.0': 0.0.0.0 names no camera: it stands for any address"},
        {"address=255.255.255.255",
         "setting 'address=255.255.255.255': 255.255.255.255 names no camera: it is the broadcast address"},
        {"address=224.0.0.1", "setting 'address=224.0.0.1': a multicast address (224.0.0.0 to 239.255.255.255) names no camera"},
        {"address=1.2.3.4;address=239.255.255.255",
         "setting 'address=239.255.255.255': a multicast address (224.0.0.0 to 239.255.255.255) names no camera"},
        // Every key but address once.
        {"timeout=100;timeout=100", "setting 'timeout=100': the key is given twice"},
        {"interfaces=none;address=1.2.3.4;interfaces=Fake", "setting 'interfaces=Fake': the key is given twice"},
        {"pixelformat=Mono8;pixelformat=Mono16", "setting 'pixelformat=Mono16': the key is given twice"},
        {"interfaces=,Fake", "setting 'interfaces=,Fake': expected none, or some of GigEVision, USB3Vision, Fake, separated by commas"},
    };
    for (const Case &c : cases) {
        GenicamSettings settings;
        // 77 is neither the default of 2000 nor a value in any row, so a write by the parser would
        // show. In "timeout=1;Timeout=2" the first setting is valid by itself, yet 77 must remain:
        // nothing is stored until the whole text has been accepted.
        settings.timeoutMs = 77;
        char error[genicamSettingsErrorSize] = "";
        EXPECT_FALSE(parseGenicamSettings(c.text, &settings, error, sizeof error)) << c.text;
        EXPECT_STREQ(error, c.refusal) << c.text;
        EXPECT_EQ(settings.timeoutMs, 77u) << "a refused text leaves the settings as they were: " << c.text;
    }
}

// The setting is 313 characters long: 12 for the key and its equals sign, 300 letters and the
// final mark. The refusal quotes only its beginning.
TEST(GenicamSettings, LongSettingIsCutToOneLine) {
    std::string text = "pixelformat=" + std::string(300, 'M') + "!";
    GenicamSettings settings;
    char error[genicamSettingsErrorSize] = "";
    EXPECT_FALSE(parseGenicamSettings(text.c_str(), &settings, error, sizeof error));
    std::string refusal = error;
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
    // The dots mark the cut, and the reason must still follow them. Shortening the quoted setting,
    // and not the finished message, is what keeps the reason readable however long the setting is.
    EXPECT_NE(refusal.find("MMM...': expected a pixel format name"), std::string::npos) << refusal;
}

}  // namespace
