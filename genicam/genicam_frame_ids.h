// A stream's frame ids counted on past the camera's own width, and the frames their gaps say were lost.
#ifndef TAVIK_GENICAM_FRAME_IDS_H
#define TAVIK_GENICAM_FRAME_IDS_H

#include <stdint.h>

// How the camera numbers its frames.
enum FrameIdWidth {
    frameIds16,  // GigE Vision 1.x block ids: 1 to 65535, then 1 again (0 names no frame)
    frameIds64   // ids that do not wrap (USB3 Vision, GigE Vision's extended ids)
};

// What a stream has seen of the camera's ids since its start.
struct FrameIdCount {
    bool counting;       // a frame has come since the start
    uint64_t last;       // its id, counted on
    uint64_t lastCamera; // its id as the camera gave it
};

// The id of the frame that came with cameraId, counted on from the stream's last one: it only grows.
// *lost: the frames the camera numbered between the two that never came (0 for the stream's first).
// A GigE Vision id of 0, or one that does not move on, says nothing: the frame counts as the next.
uint64_t genicamNextFrameId(FrameIdCount *count, uint64_t cameraId, FrameIdWidth width, uint64_t *lost);

#endif
