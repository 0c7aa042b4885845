// Turns the grabbed frame into the plug-in's output matrix, and releases what the pixels were in.
#ifndef TAVIK_MATLAB_FRAME_MATRIX_H
#define TAVIK_MATLAB_FRAME_MATRIX_H

#include "mex.h"
#include "qcam_driver.h"

// Before the grab sequence, while no camera is open (so that a host ending the call here costs
// nothing): when a frame was returned before, makes a zeroed matrix of that frame's geometry for the
// driver to write into, so that a frame like the last one needs no copy. The remembered geometry is
// forgotten first, so a matrix the host cannot make ends one call only.
void prepareFrameMatrix(void);

// The grab's zeroing allocator: the prepared matrix's data when the image size is exactly its size,
// else a pixel buffer of our own.
void *allocateFrameBuffer(uint32_t byteCount);

// Destroys the prepared matrix when the call returns no frame (no camera, or an error).
void discardPreparedMatrix(void);

// The plug-in is unloaded: nothing is remembered any more.
void forgetFrameGeometry(void);

// Stores a width-by-height signed matrix holding the buffer's leading bytes in outputSlot (the
// prepared matrix itself when the frame has its geometry), then releases what the pixels were in.
// allocatedSize is what the buffer really holds. The host may end the call while it creates the
// matrix; a pixel buffer of ours then stays held for the next call.
void outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot);

#endif
