// The writers of each format, which frame_file.cpp calls: TIFF pages, one PNG frame, one PGM frame.
#ifndef TAVIK_FRAMEFILE_FRAME_WRITERS_H
#define TAVIK_FRAMEFILE_FRAME_WRITERS_H

#include <stddef.h>

#include "frame_file_state.h"

bool openTiffPages(FrameFile *file);
bool writeTiffPage(FrameFile *file, const FrameFilePage *page, size_t pixelBytes);
bool closeTiffPages(FrameFile *file);

bool writePngFrame(FrameFile *file, const FrameFilePage *page);
bool writePgmFrame(FrameFile *file, const FrameFilePage *page);

#endif
