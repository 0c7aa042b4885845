// What the plug-in keeps from one call to the next, and the calls that begin a call, end it and
// unload the plug-in.
#ifndef TAVIK_MATLAB_CALL_STATE_H
#define TAVIK_MATLAB_CALL_STATE_H

#include <stdint.h>

#include "frame_stamp.h"
#include "mex.h"
#include "qcam_driver.h"
#include "series_matrix.h"

// The geometry of a returned frame larger than this (1 GiB) is not remembered, so the next call
// prepares no matrix for it: making one that does not serve taxes every call after a huge frame,
// and after a frame from a lying record it never serves.
const uint64_t largestRememberedFrameBytes = uint64_t{1} << 30;
// An image size is 32 bits: a matrix of more bytes could never be the one a grab writes into.
static_assert(largestRememberedFrameBytes <= UINT32_MAX, "no matrix is prepared above what an image size can say");

// First in every call ('Version' and a list included), after its records and its texts' block are
// taken (so that what the memory cannot hold is refused before the host is asked for anything),
// while no camera is open: frees the pixel buffer that a call the host ended left held, and
// prepares an array of framesToPrepare frames of the last returned frame's geometry (whether it
// came alone or in a series) for the driver to write into, left unzeroed until frames of its size
// are to go into it; none for 0 ('Version', a list, or the image layout, which no prepared matrix
// serves). The geometry is forgotten first, so that a matrix the host cannot make ends one call only.
void beginCall(uint32_t framesToPrepare);

// Zeroed records for a series of frameCount frames, their grab statuses and their stamps, from the
// C heap before the driver is loaded, held until endSeriesRecords, the next series or the unload.
// Null when memory is short. Records an ended call left are freed first.
CameraFrame *takeSeriesRecords(uint32_t frameCount, QCam_Err **grabStatuses, FrameStamp **frameStamps);

// The grab's zeroing allocator, for one frame or a series' one buffer: the prepared matrix's data,
// zeroed now, when byteCount is exactly its size; else a pixel buffer of the plug-in's own, held
// until endCall, the next beginCall or the unload.
void *allocateFrameBuffer(size_t byteCount);

// Last before the call returns or raises its error, once the camera is closed. An unused prepared
// matrix is destroyed, then the grab's texts are printed (the first host call that can end the
// call). With no frame (no camera, the camera in use, a failure that ends the grab) that is all.
// With the frame the grab handed back: its matrix goes into outputSlot, the geometry is remembered,
// and what held the pixels goes back; a host that gives no matrix raises tavik_grab:matrixFailed.
// If the host ends the call in here, the pixel buffer stays held for the next call or the unload.
void endCall(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot);

// endCall for a series or the image layout: the matrix of outputSeriesMatrix, the geometry of a
// series in the default layout remembered. series null when no frames came back. The records stay
// held for the second output; endSeriesRecords releases them once it is made, and the gateway first
// in every call, for records a call the host ended left.
void endSeriesCall(const SeriesFrames *series, bool imageLayout, mxArray **outputSlot);
void endSeriesRecords(void);

// Run by the host when it unloads the plug-in: closes every open session, frees a held buffer, and
// nothing is remembered any more.
void unloadPlugin(void);

// What beginCall does first, alone: for tests and the fuzzer, which check that nothing else is held.
void releaseStrandedPixelBuffer(void);

#endif
