// A frame's layout: element size and class by bit depth, data size, how many bytes to copy, and the copy.
#ifndef TAVIK_CORE_FRAME_LAYOUT_H
#define TAVIK_CORE_FRAME_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

// The host's signed integer class numbers, and the class of the empty matrix for an unsupported depth.
enum {
    matrixClassInt8 = 8,
    matrixClassInt16 = 10,
    matrixClassInt32 = 12,
    matrixClassInt64 = 14,
    matrixClassUnsupportedDepth = matrixClassInt32
};

struct MatrixClassChoice {
    bool supported;        // false above 64 bits
    int classNumber;
    uint32_t elementSize;  // bytes; 0 when unsupported
};

MatrixClassChoice chooseMatrixClass(uint32_t bits);

// width x height x elementSize in bytes. False for a negative dimension or a size that no
// allocation could have (over SIZE_MAX); dataSize is then untouched.
bool matrixDataSize(int32_t width, int32_t height, uint32_t elementSize, size_t *dataSize);

// The bytes to copy into the matrix: never past the buffer that was allocated, never past the
// matrix, and no more than the driver says it wrote.
size_t copyLength(uint32_t bufferSizeAfterGrab, uint32_t allocatedSize, size_t dataSize);

// Fills one frame's part of an output of frameBytes: the keptLength leading bytes from source (not
// copied when source is the part itself, the driver having written it there), then zeros to the
// end, so that nothing the driver did not say it wrote shows. partZeroed: the part is zero already
// (a host's zeroed matrix), and the zeros are not written again.
void fillFrameBytes(unsigned char *part, const unsigned char *source, size_t keptLength, size_t frameBytes,
                    bool partZeroed);

#endif
