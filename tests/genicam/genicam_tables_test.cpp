// The GenICam driver's tables: pixel formats, Aravis' errors as statuses, unique ids.
#include <gtest/gtest.h>

#include "genicam_tables.h"

namespace {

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
