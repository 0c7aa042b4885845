// A stream's frame ids counted on past the camera's 16-bit block ids, and the lost frames their gaps show.
#include <gtest/gtest.h>

#include "genicam_frame_ids.h"

namespace {

struct Step {
    uint64_t cameraId;  // what the camera gave
    uint64_t frameId;   // what the stream says
    uint64_t lost;
};

void expectSteps(FrameIdWidth width, const std::vector<Step> &steps) {
    FrameIdCount count{};
    for (size_t i = 0; i < steps.size(); ++i) {
        uint64_t lost = 99;
        EXPECT_EQ(genicamNextFrameId(&count, steps[i].cameraId, width, &lost), steps[i].frameId) << "step " << i;
        EXPECT_EQ(lost, steps[i].lost) << "step " << i;
    }
}

// GigE Vision 1.x: 65535 is followed by 1, and the 0 between them is no frame, so no loss.
TEST(GenicamFrameIds, SixteenBitIdsCountOnAcrossTheirWraps) {
    expectSteps(frameIds16, {{65534, 65534, 0},
                             {65535, 65535, 0},
                             {1, 65536, 0},
                             {2, 65537, 0},
                             {5, 65540, 2},          // 3 and 4 never came
                             {65535, 131070, 65529}, // forward round the circle, not back
                             {2, 131072, 1},         // 1 lost across the wrap
                             {65533, 196603, 65530},
                             {3, 196608, 4}});       // 65534, 65535, 1, 2 lost
    // The stream's first frame is its own id, whatever came before the start.
    expectSteps(frameIds16, {{1, 1, 0}, {65535, 65535, 65533}, {1, 65536, 0}});
    expectSteps(frameIds16, {{40000, 40000, 0}, {40001, 40001, 0}});
}

// An id that says nothing (a GigE Vision 0, the same id again) counts as the next frame: ids only grow.
TEST(GenicamFrameIds, AnIdThatSaysNothingIsTheNextFrame) {
    expectSteps(frameIds16, {{0, 1, 0}, {0, 2, 0}, {7, 3, 0}, {8, 4, 0}, {8, 5, 0}, {10, 7, 1}});
    expectSteps(frameIds16, {{65535, 65535, 0}, {0, 65536, 0}, {2, 65537, 0}});
}

// Ids wider than 16 bits never wrap: a USB3 Vision camera's start at 0, and a GigE Vision camera's
// extended ids, which go on past 65535.
TEST(GenicamFrameIds, WideIdsCountAsTheyCome) {
    expectSteps(frameIds64, {{0, 0, 0}, {1, 1, 0}, {4, 4, 2}, {4, 5, 0}, {3, 6, 0}, {10, 13, 6}});
    expectSteps(frameIds64,
                {{65535, 65535, 0}, {65536, 65536, 0}, {0x100000000ull, 0x100000000ull, 0xffffffffull - 65536}});
    expectSteps(frameIds16, {{65534, 65534, 0}, {65535, 65535, 0}, {65536, 65536, 0}, {65538, 65538, 1}});
}

}  // namespace
