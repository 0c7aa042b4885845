// The series rules and their texts, written once for the plug-in and the Python package.
#include "frame_series.h"

#include <stdio.h>

namespace {

// Compares bits, not element size: 10-bit and 12-bit frames both take 2 bytes an element, yet
// count as different.
bool sameFrameGeometry(const CameraFrame &frame, const CameraFrame &reference) {
    return frame.width == reference.width && frame.height == reference.height && frame.bits == reference.bits;
}

}  // namespace

// 0 also comes back when no grab succeeded; seriesFrameFate then finds each frame failed before it
// looks at the reference.
uint32_t seriesReferenceFrame(const QCam_Err *grabStatuses, uint32_t frameCount) {
    for (uint32_t k = 0; k < frameCount; ++k) {
        if (grabStatuses[k] == qerrSuccess) {
            return k;
        }
    }
    return 0;
}

SeriesFrameFate seriesFrameFate(const CameraFrame *frames, const QCam_Err *grabStatuses, uint32_t k,
                                uint32_t reference) {
    // The status comes first, so a failed grab's record is never compared.
    if (grabStatuses[k] != qerrSuccess) {
        return seriesFrameFailed;
    }
    return sameFrameGeometry(frames[k], frames[reference]) ? seriesFrameKept : seriesFrameDiffers;
}

// A length of 0 makes fillFrameBytes leave the whole part zero. For a kept frame the smallest
// bound wins: bufferSize 900, allocatedSize 1000 and frameBytes 800 give 800.
size_t seriesKeptLength(const CameraFrame *frames, const QCam_Err *grabStatuses, uint32_t k, uint32_t reference,
                        uint32_t allocatedSize, size_t frameBytes) {
    if (seriesFrameFate(frames, grabStatuses, k, reference) != seriesFrameKept) {
        return 0;
    }
    return copyLength(frames[k].bufferSize, allocatedSize, frameBytes);
}

// frameBytes stays 0 unless the verdict is frameShapeUsable.
FrameShape frameShapeOf(const CameraFrame *reference, uint32_t frameCount) {
    FrameShape shape{frameShapeUsable, chooseMatrixClass(reference->bits), 0};
    if (!shape.choice.supported) {
        shape.verdict = frameDepthUnsupported;
        return shape;
    }
    size_t frameBytes = 0;
    // Dividing tests whether all frames together fit in size_t without overflowing. An empty frame
    // skips the division by zero and stays usable.
    if (!matrixDataSize(reference->width, reference->height, shape.choice.elementSize, &frameBytes) ||
        (frameBytes != 0 && frameCount > SIZE_MAX / frameBytes)) {
        shape.verdict = frameSizeInvalid;
        return shape;
    }
    shape.frameBytes = frameBytes;
    return shape;
}

void frameShapeText(const FrameShape *shape, const CameraFrame *reference, char *text, size_t size) {
    switch (shape->verdict) {
    case frameDepthUnsupported:
        snprintf(text, size, "tavik_grab: Unsupported bit depth: %d", static_cast<int>(reference->bits));
        return;
    case frameSizeInvalid:
        snprintf(text, size, "tavik_grab: Invalid frame size: %d x %d", reference->width, reference->height);
        return;
    case frameShapeUsable:
        break;
    }
    // A usable shape has no message, so the text is emptied, provided there is room for the
    // terminator.
    if (size > 0) {
        text[0] = '\0';
    }
}

// k counts from 0 and the message from 1: k = 2 is reported as Frame 3.
void frameDiffersText(uint32_t k, char *text, size_t size) {
    snprintf(text, size, "tavik_grab: Frame %u differs from the first.", static_cast<unsigned>(k + 1));
}
