// One page of a frame file as every writer takes it, and the JSON description it keeps.
#ifndef TAVIK_FRAMEFILE_FRAME_PAGE_H
#define TAVIK_FRAMEFILE_FRAME_PAGE_H

#include <stddef.h>
#include <stdint.h>

#include "frame_stamp.h"
#include "qcam_driver.h"

enum FrameFileFormat {
    frameFileUnknown,
    frameFileTiff,  // .tif, .tiff: one page a frame, 8, 16 or 32 bits a sample
    frameFilePng,   // .png: one frame, 8 or 16 bits
    frameFilePgm    // .pgm: one frame, 8 or 16 bits
};

// One page: the pixels, and the record kept in its description.
struct FrameFilePage {
    const void *pixels;     // height rows of width samples, sampleBytes each, in this machine's byte order
    int32_t width;
    int32_t height;
    uint32_t sampleBytes;   // 1, 2 or 4 (4 in TIFF only)
    uint32_t index;         // the frame's place in its series, from 0
    const CameraFrame *record;  // its fields as the driver filled them
    int32_t cameraId;
    int32_t uniqueId;
    QCam_Err grabStatus;
    QCam_Err closeStatus;
    bool closeKnown;        // false: the camera was still open when the page was written (null)
    FrameStamp stamp;       // what the stream said of the frame; zero off the stream
};

enum { frameFileMessageSize = 512 };

// The page's description: a JSON object of the index, then the frame record's fields by the core's
// table (frame_fields.h), closeStatus null while the close is not known. Returns its length, or 0
// when text (of textSize bytes) is too small.
size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize);
enum { frameDescriptionSize = 512 };

#endif
