// The plug-in's second output: what the driver left in the frame record, and how the grab went.
#ifndef TAVIK_MATLAB_FRAME_INFO_H
#define TAVIK_MATLAB_FRAME_INFO_H

#include "frame_fields.h"
#include "grab_sequence.h"
#include "mex.h"

// Stores in outputSlot a 1-by-1 struct: the frame record's fields bufferSize, format, width, height,
// size, bits, frameNumber, bayerPattern, errorCode, timeStamp, then cameraId and uniqueId of the
// camera opened, then grabStatus and closeStatus, as doubles (32-bit fields read signed, bits and
// frameNumber unsigned); then the stream's frameId, timeStampNs and lostBefore as uint64 scalars,
// whole (a double holds integers only to 2^53), 0 off the stream. Only after the camera is closed and
// the pixel buffer released: the host may end the call at any of these allocations.
void outputFrameInfo(const CameraFrame *frame, const FrameStamp *stamp, const GrabOutcome *outcome,
                     mxArray **outputSlot);

// The same for a series: a 1-by-frameCount struct array, element k from frames[k] with its own
// grabStatuses[k] and frameStamps[k]; cameraId, uniqueId and closeStatus alike in every element.
void outputSeriesInfo(const CameraFrame *frames, const QCam_Err *grabStatuses, const FrameStamp *frameStamps,
                      uint32_t frameCount, const GrabOutcome *outcome, mxArray **outputSlot);

// For a call that takes every host memory it needs before it takes frames out of a session's ring:
// a 1-by-frameCount struct array of the same fields with every value made, zero; null when the host
// gave no struct or value instead of ending the call. fillFrameInfo then writes element k's values
// into the values made, calling no host allocator.
mxArray *prepareFrameInfo(uint32_t frameCount);
void fillFrameInfo(mxArray *info, uint32_t k, const FrameRecordValues *values);

#endif
