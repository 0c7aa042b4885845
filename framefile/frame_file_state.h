// An open frame file as its writers share it: its state, its first failure, and the checks of a page.
#ifndef TAVIK_FRAMEFILE_FRAME_FILE_STATE_H
#define TAVIK_FRAMEFILE_FRAME_FILE_STATE_H

#include <stddef.h>
#include <stdio.h>

#include "frame_page.h"

// The TIFF writer's state: where the file stands, and what the first page's description is rewritten
// from at the finish.
struct FrameTiff {
    bool started;              // the header is written: the kind chosen at the first page with pixels
    bool big;                  // BigTIFF: 8-byte offsets
    uint64_t end;              // every byte before it belongs to a whole page, or to a record waiting for one
    uint64_t linkAt;           // the next-directory offset of the last page (the header's, before any page)
    uint32_t pagesLinked;

    // The first page: its description's place and room, reserved for the rewrite at the finish.
    uint64_t firstDescriptionAt;
    uint64_t firstDescriptionCountAt;  // its tag's length field
    uint32_t firstDescriptionRoom;
    char *firstRecord;         // its JSON record (C heap), which the rewrite keeps
    int64_t firstWallTimeMs;

    // The geometry of the first page with pixels, and whether every page has it.
    int32_t width;
    int32_t height;
    uint32_t sampleBytes;
    uint32_t bits;             // its record's depth: significant bits of each sample
    bool uniform;

    // The first and last page whose grab worked, for the time between frames.
    bool timed;
    uint32_t firstTimedIndex;
    uint32_t lastTimedIndex;
    int64_t firstTimeNs;
    int64_t lastTimeNs;

    // Pages written before any page had pixels: their records wait in the file from waitingFrom on,
    // each a DateTime text and a JSON text, both ending in a zero (the first page's record in
    // firstRecord); they become zero pages of the first geometry when it comes.
    uint32_t waitingPages;
    uint64_t waitingFrom;

    unsigned char *block;      // a page's directory and tags as they are written (C heap)
    size_t blockCapacity;
};

struct FrameFile {
    FrameFileFormat format;
    char *path;      // both from malloc
    char *partPath;  // PATH.<unique>.part, this writer's own
    bool overwrite;
    uint32_t frameCount;     // pages the file is meant to hold
    uint64_t bytesPerFrame;  // as the caller said; the first page's size counts too
    int descriptor;  // the .part file: the TIFF writer's, or handed to stream
    FILE *stream;    // PNG and PGM
    char *description;  // a page's description (C heap), grown to the longest page's
    size_t descriptionCapacity;
    uint32_t pagesWritten;
    bool failed;
    char message[frameFileMessageSize];
    FrameTiff tiff;
};

// "TIFF", "PNG" or "PGM", as the messages name the format.
const char *frameFileFormatName(FrameFileFormat format);

// The first failure is the one kept: later ones are its consequences.
void noteFrameFileFailure(FrameFile *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Pixels of a page ready to be written: positive size, a known sample size, pixels present (or
// none, for a zero page of a TIFF series: pixelBytes is then 0).
bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes);

// The page's description in file->description, grown for it; null when there is no memory for it
// (the failure noted).
const char *describeForFile(FrameFile *file, const FrameFilePage *page);

#endif
