// The series' matrix: every frame in its own slice, in the default layout or upright as an image.
#include "series_matrix.h"

#include <string.h>

#include "large_frame_memory.h"
#include "frame_series.h"
#include "optional_host_functions.h"

namespace {

// Pixel (x, y), at y x width + x in the driver's row-after-row bytes, goes to row y and column x of a
// height-by-width matrix, whose columns lie one after another. Only the pixelCount leading pixels
// are moved (a short buffer); the caller has zeroed the slice then. In tiles, so that both the rows
// read and the columns written stay in the cache.
template <typename Element>
void transposeFrame(unsigned char *slice, const unsigned char *source, size_t width, size_t height,
                    size_t pixelCount) {
    const size_t tile = 32;
    for (size_t y0 = 0; y0 < height; y0 += tile) {
        size_t y1 = y0 + tile < height ? y0 + tile : height;
        for (size_t x0 = 0; x0 < width; x0 += tile) {
            size_t x1 = x0 + tile < width ? x0 + tile : width;
            for (size_t y = y0; y < y1; ++y) {
                for (size_t x = x0; x < x1; ++x) {
                    size_t index = y * width + x;
                    if (index >= pixelCount) {
                        break;
                    }
                    Element value;
                    memcpy(&value, source + index * sizeof value, sizeof value);
                    memcpy(slice + (x * height + y) * sizeof value, &value, sizeof value);
                }
            }
        }
    }
}

// Uninitialised where the host can: every byte of every slice is written anyway.
mxArray *createToFill(const MatrixGeometry &geometry) {
    bool hostZeroed = false;
    if (geometry.frames > 1) {
        return createArrayToFill(geometry.rows, geometry.columns, geometry.frames, geometry.classId, &hostZeroed);
    }
    return createMatrixToFill(geometry.rows, geometry.columns, geometry.classId, &hostZeroed);
}

}  // namespace

void transposeFrameInto(unsigned char *slice, const unsigned char *source, size_t width, size_t height,
                        uint32_t elementSize, size_t pixelCount) {
    switch (elementSize) {
    case 1:
        transposeFrame<uint8_t>(slice, source, width, height, pixelCount);
        break;
    case 2:
        transposeFrame<uint16_t>(slice, source, width, height, pixelCount);
        break;
    case 4:
        transposeFrame<uint32_t>(slice, source, width, height, pixelCount);
        break;
    default:
        transposeFrame<uint64_t>(slice, source, width, height, pixelCount);
        break;
    }
}

bool outputSeriesMatrix(const SeriesFrames *series, bool imageLayout, PreparedMatrix *prepared, mxArray **outputSlot,
                        MatrixGeometry *returned) {
    *returned = MatrixGeometry{0, 0, mxUNKNOWN_CLASS, 0, 1};
    const uint32_t frameCount = series->frameCount;
    const uint32_t referenceIndex = seriesReferenceFrame(series->grabStatuses, frameCount);
    const CameraFrame &reference = series->frames[referenceIndex];
    const FrameShape shape = frameShapeOf(&reference, frameCount);
    const MatrixClassChoice choice = shape.choice;
    // Each unsigned class is numbered right after its signed one.
    mxClassID classId = static_cast<mxClassID>(choice.classNumber + (imageLayout ? 1 : 0));
    if (shape.verdict != frameShapeUsable) {
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        char text[frameTextSize];
        frameShapeText(&shape, &reference, text, sizeof text);
        mexPrintf("%s\n", text);
        return true;
    }
    const size_t sliceSize = shape.frameBytes;
    const size_t width = static_cast<size_t>(reference.width);
    const size_t height = static_cast<size_t>(reference.height);
    MatrixGeometry geometry{static_cast<mwSize>(imageLayout ? height : width),
                            static_cast<mwSize>(imageLayout ? width : height), classId, sliceSize * frameCount,
                            static_cast<mwSize>(frameCount)};

    unsigned char *data = nullptr;
    mxArray *matrix = nullptr;
    bool inPlace = !imageLayout && prepared->matrix != nullptr && series->buffer == prepared->data &&
                   series->allocatedSize == sliceSize && prepared->geometry.rows == geometry.rows &&
                   prepared->geometry.columns == geometry.columns && prepared->geometry.classId == classId &&
                   prepared->geometry.frames == geometry.frames;
    if (inPlace) {
        // The driver wrote each frame where the caller gets it: the slices are only tidied below.
        matrix = prepared->matrix;
        data = prepared->data;
        prepared->matrix = nullptr;
        prepared->data = nullptr;
    } else {
        matrix = createToFill(geometry);
        if (matrix == nullptr) {
            return false;
        }
        data = reinterpret_cast<unsigned char *>(mxGetPr(matrix));
        adviseLargePages(data, geometry.dataSize);
    }
    *outputSlot = matrix;

    for (uint32_t k = 0; k < frameCount; ++k) {
        if (!inPlace && k > 0 && series->copiedBelow != nullptr) {
            // Frames before k are in the output: their part of the buffer is not read again.
            series->copiedBelow(static_cast<size_t>(k) * series->allocatedSize);
        }
        unsigned char *slice = data + static_cast<size_t>(k) * sliceSize;
        const unsigned char *source = series->buffer + static_cast<size_t>(k) * series->allocatedSize;
        // A failed grab's failure is printed already, and info(K) holds its record: it keeps no bytes.
        if (seriesFrameFate(series->frames, series->grabStatuses, k, referenceIndex) == seriesFrameDiffers) {
            char text[frameTextSize];
            frameDiffersText(k, text, sizeof text);
            mexPrintf("%s\n", text);
        }
        size_t length = seriesKeptLength(series->frames, series->grabStatuses, k, referenceIndex,
                                         series->allocatedSize, sliceSize);
        if (imageLayout) {
            if (length < sliceSize) {
                memset(slice, 0, sliceSize);
            }
            if (length > 0) {
                transposeFrameInto(slice, source, width, height, choice.elementSize, length / choice.elementSize);
            }
            continue;
        }
        fillFrameBytes(slice, source, length, sliceSize, false);
    }
    if (!imageLayout && geometry.dataSize > 0) {
        *returned = geometry;
    }
    return true;
}
