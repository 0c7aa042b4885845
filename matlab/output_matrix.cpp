// The matrix output: class by depth, shape width-by-height, the bytes as they are, copied only when
// the driver could not write them into the output itself.
#include "output_matrix.h"

#include <string.h>

#include "large_frame_memory.h"
#include "frame_series.h"
#include "optional_host_functions.h"

static_assert(int{mxINT8_CLASS} == matrixClassInt8 && int{mxINT16_CLASS} == matrixClassInt16 &&
                  int{mxINT32_CLASS} == matrixClassInt32 && int{mxINT64_CLASS} == matrixClassInt64,
              "the host numbers its signed integer classes 8, 10, 12, 14");

namespace {

bool sameShape(const MatrixGeometry &a, const MatrixGeometry &b) {
    return a.rows == b.rows && a.columns == b.columns && a.classId == b.classId && a.frames == b.frames;
}

}  // namespace

PreparedMatrix prepareMatrix(const MatrixGeometry *geometry) {
    // Uninitialised where the host can, so that one the frame does not fit costs no pass over its
    // memory, and a large one can still be advised into huge pages before anything touches it (the
    // host's own zeroing would fault it in 4 KiB at a time). A host without uninitialised matrices
    // has zeroed it already.
    bool hostZeroed = false;
    mxArray *matrix = geometry->frames > 1 ? createArrayToFill(geometry->rows, geometry->columns, geometry->frames,
                                                               geometry->classId, &hostZeroed)
                                           : createMatrixToFill(geometry->rows, geometry->columns, geometry->classId,
                                                                &hostZeroed);
    if (matrix == nullptr) {
        return PreparedMatrix{nullptr, nullptr, *geometry, false};
    }
    return PreparedMatrix{matrix, reinterpret_cast<unsigned char *>(mxGetPr(matrix)), *geometry, hostZeroed};
}

void *zeroPreparedMatrix(PreparedMatrix *prepared) {
    // Advised and zeroed only now that it serves: one that does not costs neither.
    if (!prepared->hostZeroed) {
        adviseLargePages(prepared->data, prepared->geometry.dataSize);
        memset(prepared->data, 0, prepared->geometry.dataSize);
    }
    return prepared->data;
}

void discardPreparedMatrix(PreparedMatrix *prepared) {
    if (prepared->matrix != nullptr) {
        mxDestroyArray(prepared->matrix);
    }
    prepared->matrix = nullptr;
    prepared->data = nullptr;
}

bool outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, PreparedMatrix *prepared,
                       mxArray **outputSlot, MatrixGeometry *returned) {
    *returned = MatrixGeometry{0, 0, mxUNKNOWN_CLASS, 0, 1};
    // A depth above 64 bits, or a negative or impossible geometry (a failed grab can leave one),
    // must not reach the host as a huge size: the caller gets an empty matrix of the depth's class
    // and the reason.
    const FrameShape shape = frameShapeOf(frame, 1);
    mxClassID classId = static_cast<mxClassID>(shape.choice.classNumber);
    if (shape.verdict != frameShapeUsable) {
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        char text[frameTextSize];
        frameShapeText(&shape, frame, text, sizeof text);
        mexPrintf("%s\n", text);
        return true;
    }
    const size_t dataSize = shape.frameBytes;

    MatrixGeometry geometry{static_cast<mwSize>(frame->width), static_cast<mwSize>(frame->height), classId, dataSize, 1};
    size_t length = copyLength(frame->bufferSize, allocatedSize, dataSize);
    if (prepared->matrix != nullptr && frame->pBuffer == prepared->data && sameShape(prepared->geometry, geometry)) {
        // The driver wrote the frame where the caller gets it: nothing to copy.
        // The driver may have written past what it says it delivered, so the rest is zeroed again.
        fillFrameBytes(prepared->data, prepared->data, length, dataSize, false);
        *outputSlot = prepared->matrix;
        prepared->matrix = nullptr;
        prepared->data = nullptr;
        *returned = geometry;
        return true;
    }

    // Uninitialised where the host can: every byte is written below, so its zeroing pass would be wasted.
    bool hostZeroed = false;
    mxArray *matrix = createMatrixToFill(geometry.rows, geometry.columns, classId, &hostZeroed);
    if (matrix == nullptr) {
        return false;
    }
    *outputSlot = matrix;
    if (dataSize > 0) {
        unsigned char *data = reinterpret_cast<unsigned char *>(mxGetPr(matrix));
        // A large matrix is fresh memory that nothing has touched yet: in huge pages the copy
        // faults it in a few hundred times faster.
        adviseLargePages(data, dataSize);
        fillFrameBytes(data, static_cast<const unsigned char *>(frame->pBuffer), length, dataSize, hostZeroed);
        *returned = geometry;
    }
    return true;
}
