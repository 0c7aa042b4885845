// An open frame file as its writers share it: its state, its first failure, and the checks of a page.
#ifndef TAVIK_FRAMEFILE_FRAME_FILE_STATE_H
#define TAVIK_FRAMEFILE_FRAME_FILE_STATE_H

#include <stddef.h>
#include <stdio.h>

#include "frame_page.h"

struct FrameFile {
    FrameFileFormat format;
    char *path;      // both from malloc
    char *partPath;
    bool overwrite;
    int descriptor;  // the .part file, until a writer takes it over
    void *tiff;      // TIFF *, when format is frameFileTiff
    FILE *stream;    // PNG and PGM
    uint32_t pagesWritten;
    bool failed;
    char message[frameFileMessageSize];
};

// "TIFF", "PNG" or "PGM", as the messages name the format.
const char *frameFileFormatName(FrameFileFormat format);

// The first failure is the one kept: later ones are its consequences.
void noteFrameFileFailure(FrameFile *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Pixels of a page ready to be written: positive size, a known sample size, pixels present.
bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes);

#endif
