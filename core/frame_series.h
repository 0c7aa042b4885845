// The rules a run's frames follow on their way out of every front end: which frame sets the
// geometry, which frames keep their bytes, and the texts said when a frame cannot be given.
#ifndef TAVIK_CORE_FRAME_SERIES_H
#define TAVIK_CORE_FRAME_SERIES_H

#include <stddef.h>
#include <stdint.h>

#include "frame_layout.h"
#include "qcam_driver.h"

// The frame whose record sets the geometry and depth of the whole run: the first whose grab worked,
// since a failed grab may leave a record the driver defines nothing of; frame 0 when none worked.
uint32_t seriesReferenceFrame(const QCam_Err *grabStatuses, uint32_t frameCount);

// What becomes of frame k's bytes in the run's output.
enum SeriesFrameFate {
    seriesFrameKept,     // its bytes, up to what the driver says it wrote
    seriesFrameFailed,   // its grab failed: it reads zero, whatever the driver left (the reference too)
    seriesFrameDiffers   // another width, height or depth than the reference's: zero, and named
};
SeriesFrameFate seriesFrameFate(const CameraFrame *frames, const QCam_Err *grabStatuses, uint32_t k,
                                uint32_t reference);

// The bytes of frame k that the output keeps (for fillFrameBytes): none for a frame that failed or
// differs, else the copy length of its record against its part of allocatedSize bytes and the
// frameBytes of the reference's geometry.
size_t seriesKeptLength(const CameraFrame *frames, const QCam_Err *grabStatuses, uint32_t k, uint32_t reference,
                        uint32_t allocatedSize, size_t frameBytes);

// Whether the reference frame can be given at all, and in what element.
enum FrameShapeVerdict {
    frameShapeUsable,
    frameDepthUnsupported,  // above 64 bits: an empty output of matrixClassUnsupportedDepth
    frameSizeInvalid        // a negative size, or frames x width x height x element past SIZE_MAX
};
struct FrameShape {
    FrameShapeVerdict verdict;
    MatrixClassChoice choice;  // by the reference's depth; elementSize 0 when unsupported
    size_t frameBytes;         // one frame's width x height x elementSize; 0 unless usable
};
FrameShape frameShapeOf(const CameraFrame *reference, uint32_t frameCount);

// One line of text, without its line end (the plug-in prints one after it, Python logs it as is).
enum { frameTextSize = 96 };

// "tavik_grab: Unsupported bit depth: N" or "tavik_grab: Invalid frame size: W x H" for a shape
// that is not usable; the empty text for a usable one.
void frameShapeText(const FrameShape *shape, const CameraFrame *reference, char *text, size_t size);

// "tavik_grab: Frame K differs from the first." for the frame of index k, counted from 0 (K = k + 1).
void frameDiffersText(uint32_t k, char *text, size_t size);

#endif
