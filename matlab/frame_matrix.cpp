// The matrix output: class by depth, shape width-by-height, the bytes as they are, copied only when
// the driver could not write them into the output itself.
#include "frame_matrix.h"

#include <string.h>

#include "large_pages.h"
#include "grab_errors.h"
#include "matrix_layout.h"
#include "optional_host_functions.h"
#include "pixel_buffer.h"

static_assert(int{mxINT8_CLASS} == matrixClassInt8 && int{mxINT16_CLASS} == matrixClassInt16 &&
                  int{mxINT32_CLASS} == matrixClassInt32 && int{mxINT64_CLASS} == matrixClassInt64,
              "the host numbers its signed integer classes 8, 10, 12, 14");

namespace {

// The shape and class of the last frame matrix returned. Between calls the plug-in keeps only this,
// no memory.
struct FrameGeometry {
    bool known;
    mwSize rows;
    mwSize columns;
    mxClassID classId;
    size_t dataSize;
};
FrameGeometry remembered = {false, 0, 0, mxUNKNOWN_CLASS, 0};

// The matrix made before the grab, and its data, until it is returned or destroyed. A call that the
// host ended leaves these behind; the host has freed the matrix, so the next call only forgets them.
mxArray *prepared = nullptr;
unsigned char *preparedData = nullptr;
FrameGeometry preparedGeometry = {false, 0, 0, mxUNKNOWN_CLASS, 0};

// Releases what the pixels were in: the prepared matrix, when the driver wrote into it, or our buffer.
void releaseGrabBuffer(void *buffer) {
    if (prepared != nullptr && buffer == preparedData) {
        discardPreparedMatrix();
    } else {
        releasePixelBuffer(buffer);
    }
}

// Writes every byte of the matrix's data: the delivered bytes, then zeros for what the driver did
// not deliver, as in a zeroed matrix (unless the host zeroed it already).
void fillMatrixData(unsigned char *data, size_t dataSize, const void *pixels, size_t length, bool zeroed) {
    if (data != pixels) {
        memcpy(data, pixels, length);
    }
    if (!zeroed) {
        memset(data + length, 0, dataSize - length);
    }
}

}  // namespace

void prepareFrameMatrix(void) {
    prepared = nullptr;
    preparedData = nullptr;
    if (!remembered.known) {
        return;
    }
    FrameGeometry geometry = remembered;
    remembered.known = false;
    // Uninitialised and zeroed here, so that a large one can be advised into huge pages before
    // anything touches it: the host's own zeroing would fault it in 4 KiB at a time. A host without
    // uninitialised matrices has zeroed it already.
    bool hostZeroed = false;
    prepared = createMatrixToFill(geometry.rows, geometry.columns, geometry.classId, &hostZeroed);
    if (prepared == nullptr) {
        return;
    }
    preparedData = reinterpret_cast<unsigned char *>(mxGetPr(prepared));
    preparedGeometry = geometry;
    if (!hostZeroed) {
        adviseLargePages(preparedData, geometry.dataSize);
        memset(preparedData, 0, geometry.dataSize);
    }
}

void *allocateFrameBuffer(uint32_t byteCount) {
    if (prepared != nullptr && byteCount > 0 && byteCount == preparedGeometry.dataSize) {
        return preparedData;
    }
    return allocatePixelBuffer(byteCount);
}

void discardPreparedMatrix(void) {
    if (prepared != nullptr) {
        mxDestroyArray(prepared);
    }
    prepared = nullptr;
    preparedData = nullptr;
}

void forgetFrameGeometry(void) {
    remembered.known = false;
    prepared = nullptr;
    preparedData = nullptr;
}

void outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot) {
    bool intoPrepared = prepared != nullptr && frame->pBuffer == preparedData;
    if (!intoPrepared) {
        // Unused: gone before the output is made, so that two frames' worth is the most ever held.
        discardPreparedMatrix();
    }
    MatrixClassChoice choice = chooseMatrixClass(frame->bits);
    mxClassID classId = static_cast<mxClassID>(choice.classNumber);
    if (!choice.supported) {
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        mexPrintf("tavik_grab: Unsupported bit depth: %d\n", static_cast<int>(frame->bits));
        releaseGrabBuffer(frame->pBuffer);
        return;
    }

    size_t dataSize = 0;
    if (!matrixDataSize(frame->width, frame->height, choice.elementSize, &dataSize)) {
        // A negative or impossible geometry (a failed grab can leave one) must not reach the host
        // as a huge size: the caller gets an empty matrix of the depth's class and the reason.
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        mexPrintf("tavik_grab: Invalid frame size: %d x %d\n", frame->width, frame->height);
        releaseGrabBuffer(frame->pBuffer);
        return;
    }

    FrameGeometry geometry{true, static_cast<mwSize>(frame->width), static_cast<mwSize>(frame->height), classId,
                           dataSize};
    size_t length = copyLength(frame->bufferSize, allocatedSize, dataSize);
    if (intoPrepared && preparedGeometry.rows == geometry.rows && preparedGeometry.columns == geometry.columns &&
        preparedGeometry.classId == classId) {
        // The driver wrote the frame where the caller gets it: nothing to copy.
        fillMatrixData(preparedData, dataSize, preparedData, length, false);
        *outputSlot = prepared;
        prepared = nullptr;
        preparedData = nullptr;
        remembered = geometry;
        return;
    }

    // Uninitialised where the host can: every byte is written below, so its zeroing pass would be wasted.
    bool hostZeroed = false;
    mxArray *matrix = createMatrixToFill(geometry.rows, geometry.columns, classId, &hostZeroed);
    if (matrix == nullptr) {
        // A host that returns no matrix instead of ending the call: what the pixels are in is
        // released before the error, which does not return.
        releaseGrabBuffer(frame->pBuffer);
        raiseGrabError("tavik_grab: Failed to create the frame matrix.\n");
        return;
    }
    *outputSlot = matrix;
    if (dataSize > 0) {
        unsigned char *data = reinterpret_cast<unsigned char *>(mxGetPr(matrix));
        // A large matrix is fresh memory that nothing has touched yet: in huge pages the copy
        // faults it in a few hundred times faster.
        if (!hostZeroed) {
            adviseLargePages(data, dataSize);
        }
        fillMatrixData(data, dataSize, frame->pBuffer, length, hostZeroed);
        remembered = geometry;
    }
    releaseGrabBuffer(frame->pBuffer);
}
