// A stream's frame ids counted on past the camera's own width, and the frames their gaps say were lost.
#include "genicam_frame_ids.h"

namespace {

enum : uint64_t { blockIds16 = 65535 };  // the 16-bit block ids a GigE Vision 1.x camera cycles through

// The frames from one camera id to the next, forward: a 16-bit id below the last one has wrapped.
uint64_t stepBetween(uint64_t from, uint64_t to, FrameIdWidth width) {
    if (width == frameIds64 || from > blockIds16 || to > blockIds16) {
        return to > from ? to - from : 0;  // ids wider than 16 bits, whatever the camera said before
    }
    return (to + blockIds16 - from) % blockIds16;  // 1 to 65535 on a circle with no 0
}

// A GigE Vision 1.x camera gives 0 for a frame it does not number.
bool numbered(uint64_t cameraId, FrameIdWidth width) {
    return cameraId != 0 || width == frameIds64;
}

}  // namespace

uint64_t genicamNextFrameId(FrameIdCount *count, uint64_t cameraId, FrameIdWidth width, uint64_t *lost) {
    *lost = 0;
    if (!count->counting) {
        count->counting = true;
        count->last = numbered(cameraId, width) ? cameraId : 1;
        count->lastCamera = cameraId;
        return count->last;
    }
    uint64_t step = numbered(cameraId, width) && numbered(count->lastCamera, width)
                        ? stepBetween(count->lastCamera, cameraId, width)
                        : 0;
    if (step == 0) {
        step = 1;  // nothing to go by: the next frame, none lost
    } else {
        *lost = step - 1;
    }
    count->last += step;
    count->lastCamera = cameraId;
    return count->last;
}
