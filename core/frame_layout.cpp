// Class choice, overflow-free data size, the bounded copy length of a frame and the copy itself.
#include "frame_layout.h"

#include <string.h>

MatrixClassChoice chooseMatrixClass(uint32_t bits) {
    if (bits <= 8) {
        return MatrixClassChoice{true, matrixClassInt8, 1};
    }
    if (bits <= 16) {
        return MatrixClassChoice{true, matrixClassInt16, 2};
    }
    if (bits <= 32) {
        return MatrixClassChoice{true, matrixClassInt32, 4};
    }
    if (bits <= 64) {
        return MatrixClassChoice{true, matrixClassInt64, 8};
    }
    return MatrixClassChoice{false, matrixClassUnsupportedDepth, 0};
}

bool matrixDataSize(int32_t width, int32_t height, uint32_t elementSize, size_t *dataSize) {
    if (width < 0 || height < 0) {
        return false;
    }
    // Both factors are below 2^31, so their product fits in 64 bits; only the last step can overflow.
    uint64_t elements = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (elementSize != 0 && elements > SIZE_MAX / elementSize) {
        return false;
    }
    *dataSize = static_cast<size_t>(elements * elementSize);
    return true;
}

size_t copyLength(uint32_t bufferSizeAfterGrab, uint32_t allocatedSize, size_t dataSize) {
    size_t length = bufferSizeAfterGrab < allocatedSize ? bufferSizeAfterGrab : allocatedSize;
    return length < dataSize ? length : dataSize;
}

void fillFrameBytes(unsigned char *part, const unsigned char *source, size_t keptLength, size_t frameBytes,
                    bool partZeroed) {
    if (part != source && keptLength > 0) {
        memcpy(part, source, keptLength);
    }
    if (!partZeroed && keptLength < frameBytes) {
        memset(part + keptLength, 0, frameBytes - keptLength);
    }
}
