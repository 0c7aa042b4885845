// The core's table of the frame record's fields: each name, width and place, reading and storing.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdint.h>

#include <set>
#include <string>

#include "frame_fields.h"

namespace {

// The Python name is the plug-in's in snake case (frameNumber, frame_number), but for timeStampNs, whose
// Python name timestamp_ns is the one Python's own clocks give.
std::string pythonNameOf(const char *name) {
    if (std::string(name) == "timeStampNs") {
        return "timestamp_ns";
    }
    std::string snake;
    for (const char *c = name; *c != '\0'; ++c) {
        if (isupper(static_cast<unsigned char>(*c))) {
            snake += '_';
            snake += static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        } else {
            snake += *c;
        }
    }
    return snake;
}

TEST(FrameFields, EveryRowInItsPlaceWithItsNamesInEachFrontEnd) {
    std::set<std::string> plugin, python, page;
    for (int k = 0; k < frameFieldCount; ++k) {
        const FrameField &field = frameFields[k];
        EXPECT_EQ(field.id, k);
        EXPECT_EQ(pythonNameOf(field.pluginName), field.pythonName);
        // The page's description uses the plug-in's names, as the files already written have them.
        EXPECT_STREQ(field.pageKey, field.pluginName);
        plugin.insert(field.pluginName);
        python.insert(field.pythonName);
        page.insert(field.pageKey);
    }
    EXPECT_EQ(plugin.size() + python.size() + page.size(), 3u * frameFieldCount);
    EXPECT_STREQ(frameFields[0].pluginName, "bufferSize");
    EXPECT_STREQ(frameFields[frameFieldCloseStatus].pythonName, "close_status");
    EXPECT_STREQ(frameFields[frameFieldCount - 1].pythonName, "lost_before");
}

// Every field distinct and at the edge of its width: a wrong offset or width reads another field's
// value or a cut one.
TEST(FrameFields, EachValueReadFromItsPlaceAsEveryFrontEndShowsIt) {
    CameraFrame frame{};
    frame.bufferSize = 4294967295u;
    frame.format = -2;
    frame.width = 1392;
    frame.height = 1040;
    frame.size = INT32_MAX;
    frame.bits = 65535;
    frame.frameNumber = 40000;
    frame.bayerPattern = INT32_MIN;
    frame.errorCode = 9;
    frame.timeStamp = -5;
    CameraListEntry camera{};
    camera.cameraId = 3;
    camera.uniqueId = 170001;
    // Ids past 2^53 (no double holds them) and past 2^63 (no int64 does), read whole.
    const FrameStamp stamp{(uint64_t{1} << 53) + 1, UINT64_MAX, 9223372036854775809ull};
    const FrameRecordValues values = frameRecordValues(&frame, &camera, 15, -7, &stamp);
    const struct {
        int64_t held;    // FrameInfo and the page description
        int64_t plugin;  // the plug-in's struct
    } expected[frameFieldCloseStatus + 1] = {
        {4294967295, -1}, {-2, -2}, {1392, 1392}, {1040, 1040}, {INT32_MAX, INT32_MAX}, {65535, 65535},
        {40000, 40000}, {INT32_MIN, INT32_MIN}, {9, 9}, {-5, -5}, {3, 3}, {170001, 170001}, {15, 15}, {-7, -7},
    };
    for (int k = 0; k <= frameFieldCloseStatus; ++k) {
        const FrameField &field = frameFields[k];
        EXPECT_EQ(frameFieldValue(&field, &values, field.heldWidth), expected[k].held) << field.pluginName;
        EXPECT_EQ(frameFieldValue(&field, &values, field.pluginWidth), expected[k].plugin) << field.pluginName;
    }
    const uint64_t wide[] = {stamp.frameId, stamp.timeStampNs, stamp.lostBefore};
    for (int k = frameFieldFrameId; k < frameFieldCount; ++k) {
        const FrameField &field = frameFields[k];
        EXPECT_EQ(field.heldWidth, frameFieldUnsigned64) << field.pluginName;
        EXPECT_EQ(field.pluginWidth, frameFieldUnsigned64) << field.pluginName;
        EXPECT_EQ(frameFieldWideValue(&field, &values), wide[k - frameFieldFrameId]) << field.pluginName;
    }
    // Without a stamp, as off the stream: zero.
    const FrameRecordValues unstamped = frameRecordValues(&frame, &camera, 0, 0, nullptr);
    EXPECT_EQ(frameFieldWideValue(&frameFields[frameFieldFrameId], &unstamped), 0u);
}

TEST(FrameFields, StoredWithinTheirWidthAndRefusedPastIt) {
    FrameRecordValues values{};
    for (const FrameField &field : frameFields) {
        if (field.heldWidth == frameFieldUnsigned64) {
            EXPECT_TRUE(setFrameFieldWideValue(&field, UINT64_MAX, &values)) << field.pluginName;
            EXPECT_EQ(frameFieldWideValue(&field, &values), UINT64_MAX) << field.pluginName;
            continue;
        }
        EXPECT_FALSE(setFrameFieldWideValue(&field, 1, &values)) << field.pluginName << " is no 64-bit field";
        int64_t least = 0;
        int64_t most = 0;
        frameFieldRange(field.heldWidth, &least, &most);
        for (int64_t value : {least, most}) {
            EXPECT_TRUE(setFrameFieldValue(&field, value, &values)) << field.pluginName << " " << value;
            EXPECT_EQ(frameFieldValue(&field, &values, field.heldWidth), value) << field.pluginName;
        }
        for (int64_t value : {least - 1, most + 1}) {
            EXPECT_FALSE(setFrameFieldValue(&field, value, &values)) << field.pluginName << " " << value;
            EXPECT_EQ(frameFieldValue(&field, &values, field.heldWidth), most) << field.pluginName << " untouched";
        }
    }
    // Each store reached its own field only.
    EXPECT_EQ(values.frame.bufferSize, UINT32_MAX);
    EXPECT_EQ(values.frame.bits, UINT16_MAX);
    EXPECT_EQ(values.frame.frameNumber, UINT16_MAX);
    EXPECT_EQ(values.frame.width, INT32_MAX);
    EXPECT_EQ(values.closeStatus, INT32_MAX);
    EXPECT_EQ(values.stamp.frameId, UINT64_MAX);
    EXPECT_EQ(values.stamp.lostBefore, UINT64_MAX);
    EXPECT_EQ(values.frame.pBuffer, nullptr);
    for (int32_t reserved : values.frame.reserved) {
        EXPECT_EQ(reserved, 0);
    }
}

}  // namespace
