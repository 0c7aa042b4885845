// The frame-file library: frames written to TIFF, PNG or PGM files by the file's extension.
#ifndef TAVIK_FRAMEFILE_FRAME_FILE_H
#define TAVIK_FRAMEFILE_FRAME_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "qcam_driver.h"

// Every call takes and fills only C-heap memory (malloc and what libtiff and libpng take), and every
// failure comes back as false with one line of text: nothing throws, nothing jumps past the caller.

enum FrameFileFormat {
    frameFileUnknown,
    frameFileTiff,  // .tif, .tiff: one page a frame, 8, 16 or 32 bits a sample
    frameFilePng,   // .png: one frame, 8 or 16 bits
    frameFilePgm    // .pgm: one frame, 8 or 16 bits
};

// By the extension, in any letter case.
FrameFileFormat frameFileFormatOf(const char *path);

enum FrameFileCheck {
    frameFileCheckPassed,
    frameFileCheckRefused,     // an unknown extension, or a series into a one-frame format: a bad request
    frameFileCheckExists,      // the file (or its .part) exists, and overwriting was not asked for
    frameFileCheckCannotWrite  // a folder by that name, or a folder that cannot be written
};

// What can be refused before anything is grabbed; message receives one line without a line end.
FrameFileCheck checkFrameFile(const char *path, uint32_t frameCount, bool overwrite, char *message,
                              size_t messageSize);

// True when frameCount pages of bytesPerFrame pixel bytes, with their directories and
// descriptions, may pass the 4 GiB that a classic TIFF's offsets can reach.
bool frameFileNeedsBigTiff(uint64_t frameCount, uint64_t bytesPerFrame);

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
};

struct FrameFileOptions {
    bool overwrite;
    uint32_t frameCount;      // pages the file is meant to hold; with bytesPerFrame chooses BigTIFF
    uint64_t bytesPerFrame;
};

enum { frameFileMessageSize = 512 };

// An open file, written as PATH.part and renamed to PATH when finished.
struct FrameFile;

// Null when the file cannot be opened; message says why.
FrameFile *openFrameFile(const char *path, const FrameFileOptions *options, char *message, size_t messageSize);

// Writes one page, handed to the system before this returns (no fsync). False: nothing more
// can be written; frameFileMessage says why, and finishFrameFile still closes the file.
bool writeFramePage(FrameFile *file, const FrameFilePage *page);

const char *frameFileMessage(const FrameFile *file);
uint32_t framePagesWritten(const FrameFile *file);

// Closes the file and frees it. A file that closed cleanly with pages in it is renamed from its
// .part name to its own, even after a failed page, so that it holds every page written; a file
// without pages is removed. True when every page was written and the rename was made; else
// message says why (the first failure).
bool finishFrameFile(FrameFile *file, char *message, size_t messageSize);

// Open, every page, finish: a frame or a series already in memory.
bool saveFrameFile(const char *path, const FrameFileOptions *options, const FrameFilePage *pages, uint32_t pageCount,
                   char *message, size_t messageSize);

// The page's description: a JSON object of the record's fields, cameraId, uniqueId, the index and
// both statuses. Returns its length, or 0 when text (of textSize bytes) is too small.
size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize);
enum { frameDescriptionSize = 512 };

#endif
