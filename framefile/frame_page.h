// One page of a frame file as every writer takes it, and the JSON description it keeps.
#ifndef TAVIK_FRAMEFILE_FRAME_PAGE_H
#define TAVIK_FRAMEFILE_FRAME_PAGE_H

#include <stddef.h>
#include <stdint.h>

#include "frame_fields.h"
#include "frame_stamp.h"
#include "qcam_driver.h"

enum FrameFileFormat {
    frameFileUnknown,
    frameFileTiff,  // .tif, .tiff: one page a frame, 8, 16 or 32 bits a sample
    frameFilePng,   // .png: one frame, 8 or 16 bits
    frameFilePgm    // .pgm: one frame, 8 or 16 bits
};

// One page: the pixels, and the record kept in its description. record null: a frame without a
// record (an array saved alone), whose description holds only what its pixels imply.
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
    // The acquisition around the frame, each null in the description when absent.
    int64_t wallTimeMs;     // when the grab ended, in milliseconds since 1970 (UTC); 0: not known
    const char *settings;   // the settings text the run applied; null: none asked
    const char *driverName; // TavikDriver_Name's text; null or "": the driver gives none
    const char *driverFile; // the driver library's file; null or "": not known
};

enum { frameFileMessageSize = 512 };

// True when frameCount pages of bytesPerFrame pixel bytes, with their directories and
// descriptions, may pass the 4 GiB that a classic TIFF's offsets can reach.
bool frameFileNeedsBigTiff(uint64_t frameCount, uint64_t bytesPerFrame);

// The page's description: a JSON object of the index, then the frame record's fields by the core's
// table (frame_fields.h), closeStatus null while the close is not known, then wallTime (ISO 8601,
// UTC, milliseconds), driver, driverFile and settings. Returns its length, or 0 when text (of
// textSize bytes) is too small; frameDescriptionBound(page) bytes are always enough.
size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize);
size_t frameDescriptionBound(const FrameFilePage *page);
// Enough for a page without settings and driver texts.
enum { frameDescriptionSize = 1024 };

// A page's values by the core's table of fields, its record's own or none.
FrameRecordValues framePageValues(const FrameFilePage *page);

// The frame's time stamp in nanoseconds, from the most precise time-stamp field the table has
// (timeStampNs where the stream gave one, else timeStamp, which drivers give in milliseconds).
int64_t framePageTimeNs(const FrameFilePage *page);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" of a time in milliseconds since 1970; text holds at least 25 bytes.
void isoTimeText(int64_t wallTimeMs, char *text, size_t textSize);

// A text written inside JSON's quotes (escape) or XML's (escapeXml): its length escaped, and
// the escaped text in out when out is not null (out holds that length and a zero).
size_t jsonEscaped(const char *text, char *out);
size_t xmlEscaped(const char *text, char *out);

#endif
