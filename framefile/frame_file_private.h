// What the frame-file library's writers share: the open file and the calls of each format.
#ifndef TAVIK_FRAMEFILE_FRAME_FILE_PRIVATE_H
#define TAVIK_FRAMEFILE_FRAME_FILE_PRIVATE_H

#include <stdio.h>

#include "frame_file.h"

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

// The first failure is the one kept: later ones are its consequences.
void noteFrameFileFailure(FrameFile *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Pixels of a page ready to be written: positive size, a known sample size, pixels present.
bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes);

bool openTiffPages(FrameFile *file, bool bigTiff);
bool writeTiffPage(FrameFile *file, const FrameFilePage *page, size_t pixelBytes);
bool closeTiffPages(FrameFile *file);

bool writePngFrame(FrameFile *file, const FrameFilePage *page);
bool writePgmFrame(FrameFile *file, const FrameFilePage *page);

#endif
