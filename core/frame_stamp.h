// What a camera's stream says of a frame beyond the vendor's record: its id, its time and the frames lost before it.
#ifndef TAVIK_CORE_FRAME_STAMP_H
#define TAVIK_CORE_FRAME_STAMP_H

#include <stdint.h>

// Zero where nothing can be said: a frame of one acquisition per frame (QCam_GrabFrame), or one a
// stream never delivered. The streams of both drivers count their ids from 1, so frameId 0 is never
// a streamed frame's. 64 bits each, as the stream gives them.
struct FrameStamp {
    uint64_t frameId;      // the camera's id of the frame, counted on past its own width (StreamFrame)
    uint64_t timeStampNs;  // when the camera took it, in nanoseconds of the camera's clock (or the driver's)
    uint64_t lostBefore;   // frames the camera sent since the frame before that no buffer received
};

#endif
