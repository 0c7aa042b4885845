// The matrix output: class by depth, shape width-by-height, the bytes copied as they are.
#include "frame_matrix.h"

#include <string.h>

#include "grab_errors.h"
#include "matrix_layout.h"
#include "pixel_buffer.h"

static_assert(int{mxINT8_CLASS} == matrixClassInt8 && int{mxINT16_CLASS} == matrixClassInt16 &&
                  int{mxINT32_CLASS} == matrixClassInt32 && int{mxINT64_CLASS} == matrixClassInt64,
              "the host numbers its signed integer classes 8, 10, 12, 14");

void outputFrameMatrix(const CameraFrame *frame, uint32_t allocatedSize, mxArray **outputSlot) {
    MatrixClassChoice choice = chooseMatrixClass(frame->bits);
    mxClassID classId = static_cast<mxClassID>(choice.classNumber);
    if (!choice.supported) {
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        mexPrintf("tavik_grab: Unsupported bit depth: %d\n", static_cast<int>(frame->bits));
        releasePixelBuffer(frame->pBuffer);
        return;
    }

    size_t dataSize = 0;
    if (!matrixDataSize(frame->width, frame->height, choice.elementSize, &dataSize)) {
        // A negative or impossible geometry (a failed grab can leave one) must not reach the host
        // as a huge size: the caller gets an empty matrix of the depth's class and the reason.
        *outputSlot = mxCreateNumericMatrix(0, 0, classId, mxREAL);
        mexPrintf("tavik_grab: Invalid frame size: %d x %d\n", frame->width, frame->height);
        releasePixelBuffer(frame->pBuffer);
        return;
    }

    mxArray *matrix = mxCreateNumericMatrix(static_cast<mwSize>(frame->width), static_cast<mwSize>(frame->height),
                                            classId, mxREAL);
    if (matrix == nullptr) {
        // A host that returns no matrix instead of ending the call: the buffer is released before
        // the error, which does not return.
        releasePixelBuffer(frame->pBuffer);
        raiseGrabError("tavik_grab: Failed to create the frame matrix.\n");
        return;
    }
    *outputSlot = matrix;
    size_t length = copyLength(frame->bufferSize, allocatedSize, dataSize);
    if (length > 0) {
        memcpy(mxGetPr(matrix), frame->pBuffer, length);
    }
    releasePixelBuffer(frame->pBuffer);
}
