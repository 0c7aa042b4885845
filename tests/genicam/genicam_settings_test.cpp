// The GenICam driver's settings parser and its tables of pixel formats, Aravis' errors and unique ids.
#include <gtest/gtest.h>

#include <string>

#include "genicam_settings.h"

namespace {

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

    ASSERT_TRUE(parseGenicamSettings("interfaces=none", &settings, error, sizeof error));
    for (bool enabled : settings.interfaceEnabled) {
        EXPECT_FALSE(enabled);
    }
}

TEST(GenicamSettings, RefusalsSayWhichSettingAndWhy) {
    struct Case {
        const char *text;
        const char *refusal;
    };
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
        {"pixelformat=\n\x01\\", "setting 'pixelformat=\\x0a\\x01\\x5c': expected a pixel format name such as Mono8 or Mono16"},
        {"timeout=1;Timeout=2", "setting 'Timeout=2': unknown key; the keys are address, interfaces, timeout, pixelformat"},
    };
    for (const Case &c : cases) {
        GenicamSettings settings;
        settings.timeoutMs = 77;
        char error[genicamSettingsErrorSize] = "";
        EXPECT_FALSE(parseGenicamSettings(c.text, &settings, error, sizeof error)) << c.text;
        EXPECT_STREQ(error, c.refusal) << c.text;
        EXPECT_EQ(settings.timeoutMs, 77u) << "a refused text leaves the settings as they were: " << c.text;
    }
}

TEST(GenicamSettings, LongSettingIsCutToOneLine) {
    std::string text = "pixelformat=" + std::string(300, 'M') + "!";
    GenicamSettings settings;
    char error[genicamSettingsErrorSize] = "";
    EXPECT_FALSE(parseGenicamSettings(text.c_str(), &settings, error, sizeof error));
    std::string refusal = error;
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
    EXPECT_NE(refusal.find("MMM...': expected a pixel format name"), std::string::npos) << refusal;
}

TEST(GenicamPixelFormats, TheMonochromeFormatsOnly) {
    struct Case {
        uint32_t code;
        uint16_t bits;
        uint32_t bytes;
    };
    const Case cases[] = {
        {0x01080001u, 8, 1},   // Mono8
        {0x01100003u, 10, 2},  // Mono10
        {0x01100005u, 12, 2},  // Mono12
        {0x01100025u, 14, 2},  // Mono14
        {0x01100007u, 16, 2},  // Mono16
        {0x010C0004u, 0, 0},   // Mono10Packed: not unpacked words
        {0x02180014u, 0, 0},   // RGB8
        {0x01080009u, 0, 0},   // BayerRG8
        {0u, 0, 0},
    };
    for (const Case &c : cases) {
        PixelFormatInfo info = genicamPixelFormatInfo(c.code);
        EXPECT_EQ(info.bits, c.bits) << std::hex << c.code;
        EXPECT_EQ(info.bytesPerPixel, c.bytes) << std::hex << c.code;
    }
}

TEST(GenicamStatuses, AravisErrorsMapped) {
    // Aravis' ArvDeviceError values: 2 not connected, 4 transfer error, 5 timeout, 6 not found,
    // 9 no stream channel, 17 access denied.
    struct Case {
        GenicamFailure step;
        bool device;
        int code;
        int32_t status;
    };
    const Case cases[] = {
        {genicamFailOpen, true, 5, 6},      {genicamFailOpen, true, 6, 6},   {genicamFailOpen, true, 17, 29},
        {genicamFailOpen, false, 17, 6},    {genicamFailOpen, true, 9, 6},   {genicamFailControl, true, 5, 28},
        {genicamFailControl, true, 2, 28},  {genicamFailControl, true, 4, 28}, {genicamFailControl, true, 17, 29},
        {genicamFailControl, true, 9, 15},  {genicamFailControl, false, 5, 15}, {genicamFailControl, true, -1, 15},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(genicamStatusForError(c.step, c.device, c.code), c.status)
            << "step " << c.step << ", device error " << c.device << ", code " << c.code;
    }
}

TEST(GenicamUniqueIds, SerialNumberOrStableHash) {
    EXPECT_EQ(genicamUniqueId("170042"), 170042);
    EXPECT_EQ(genicamUniqueId("2147483647"), 2147483647);
    // Not a whole number that fits: hashed, the same every time, never negative.
    for (const char *serial : {"2147483648", "GV01", "", "-5", "12a"}) {
        int32_t id = genicamUniqueId(serial);
        EXPECT_GE(id, 0) << serial;
        EXPECT_EQ(id, genicamUniqueId(serial)) << serial;
    }
    EXPECT_NE(genicamUniqueId("GV01"), genicamUniqueId("GV02"));
    EXPECT_EQ(genicamUniqueId(nullptr), genicamUniqueId(""));
}

}  // namespace
