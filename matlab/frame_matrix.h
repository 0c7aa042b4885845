// Turns the grabbed frame into the plug-in's output matrix and releases the pixel buffer.
#ifndef TAVIK_MATLAB_FRAME_MATRIX_H
#define TAVIK_MATLAB_FRAME_MATRIX_H

#include "mex.h"
#include "qcam_driver.h"

// Stores a width-by-height signed matrix holding the buffer's leading bytes in outputSlot, then
// releases frame->pBuffer (from allocatePixelBuffer). allocatedSize is what the buffer really holds.
// The host may end the call while it creates the matrix; the buffer then stays held for the next call.
void outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot);

#endif
