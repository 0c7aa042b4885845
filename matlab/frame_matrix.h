// Turns the grabbed frame into the plug-in's output matrix and releases the pixel buffer.
#ifndef TAVIK_MATLAB_FRAME_MATRIX_H
#define TAVIK_MATLAB_FRAME_MATRIX_H

#include "mex.h"
#include "qcam_driver.h"

// Stores a width-by-height signed matrix holding the buffer's leading bytes in outputSlot, then
// frees frame->pBuffer with mxFree. allocatedSize is what the buffer really holds.
void outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot);

#endif
