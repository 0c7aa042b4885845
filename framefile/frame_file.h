// The frame-file library: frames written to TIFF, PNG or PGM files by the file's extension.
#ifndef TAVIK_FRAMEFILE_FRAME_FILE_H
#define TAVIK_FRAMEFILE_FRAME_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "frame_page.h"

// Every call takes and fills only C-heap memory (malloc and what libtiff and libpng take), and every
// failure comes back as false with one line of text: nothing throws, nothing jumps past the caller.

// By the extension, in any letter case.
FrameFileFormat frameFileFormatOf(const char *path);

// The kind of a refusal travels as this value; the message only says it.
enum FrameFileCheck {
    frameFileCheckPassed,
    frameFileCheckRefused,     // an unknown extension, or a series into a one-frame format: a bad request
    frameFileCheckExists,      // the file exists and overwriting was not asked for
    frameFileCheckCannotWrite  // the path is a folder, its folder cannot be written, or its temporary file cannot be made
};

// What can be refused before anything is grabbed; message receives one line without a line end.
FrameFileCheck checkFrameFile(const char *path, uint32_t frameCount, bool overwrite, char *message,
                              size_t messageSize);


struct FrameFileOptions {
    bool overwrite;
    uint32_t frameCount;      // pages the file is meant to hold; with bytesPerFrame chooses BigTIFF
    uint64_t bytesPerFrame;
};

// An open file, written as its writer's own PATH.<unique>.part and put in place as PATH when finished.
struct FrameFile;

// Creates the writer's temporary file (exclusively, in PATH's folder), so that everything the file
// system refuses is refused here. Null when it cannot; refusal (may be null) says which kind, and
// message why.
FrameFile *openFrameFile(const char *path, const FrameFileOptions *options, FrameFileCheck *refusal, char *message,
                         size_t messageSize);

// Writes one page, handed to the system before this returns (no fsync). False: nothing more
// can be written; frameFileMessage says why, and finishFrameFile still closes the file, which holds
// every page written before (a TIFF page is linked into the file only once all of it is written; a
// failed one is cut off). A TIFF page without pixels is a zero page of the geometry of the file's
// pages with pixels; until one comes, its record waits in the file.
bool writeFramePage(FrameFile *file, const FrameFilePage *page);

const char *frameFileMessage(const FrameFile *file);
// Pages in the file: records still waiting for a geometry are none.
uint32_t framePagesWritten(const FrameFile *file);
const char *frameFilePartPath(const FrameFile *file);

// Closes the file and frees it. A TIFF with pages in it, or a PNG or PGM that closed whole, is put
// in place as PATH, even after a failed page, so that it holds every page written: by one rename,
// replacing what is there when overwriting, else never a PATH that appeared meanwhile (the frames
// then stay in the temporary file, which message names). A file without pages is removed. True
// when every page was written and the file is in place; else message says why (the first failure).
bool finishFrameFile(FrameFile *file, char *message, size_t messageSize);

// Open, every page, finish: a frame or a series already in memory.
bool saveFrameFile(const char *path, const FrameFileOptions *options, const FrameFilePage *pages, uint32_t pageCount,
                   char *message, size_t messageSize);

#endif
