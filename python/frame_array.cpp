// One run's frames as a NumPy array: dtype by depth, geometry of the first frame, copy only if need be.
#include "frame_array.h"

#include <stdio.h>
#include <string.h>

#include <memory>

#include "frame_memory.h"
#include "matrix_layout.h"

namespace py = pybind11;

namespace {

struct BlockRelease {
    void operator()(void *block) const { releaseFrameMemory(block); }
};
typedef std::unique_ptr<void, BlockRelease> OwnedBlock;

std::string formatted(const char *format, int first, int second) {
    char text[96];
    snprintf(text, sizeof text, format, first, second);
    return text;
}

py::dtype unsignedType(uint32_t elementSize) {
    switch (elementSize) {
    case 1: return py::dtype::of<uint8_t>();
    case 2: return py::dtype::of<uint16_t>();
    case 8: return py::dtype::of<uint64_t>();
    default: return py::dtype::of<uint32_t>();
    }
}

std::vector<py::ssize_t> frameShape(bool asSeries, uint32_t frameCount, py::ssize_t height, py::ssize_t width) {
    if (asSeries) {
        return {static_cast<py::ssize_t>(frameCount), height, width};
    }
    return {height, width};
}

bool sameGeometry(const CameraFrame &frame, const CameraFrame &first) {
    return frame.width == first.width && frame.height == first.height && frame.bits == first.bits;
}

}  // namespace

py::array frameArray(void *block, size_t frameBytes, const CameraFrame *frames, const QCam_Err *grabStatuses,
                     uint32_t frameCount, bool asSeries, FrameWarnings *warnings) {
    OwnedBlock owned(block);
    // A failed grab leaves a record the driver defines nothing of: it neither sets the geometry
    // nor counts as differing; its part reads zero and its status says why.
    uint32_t reference = 0;
    while (reference < frameCount && grabStatuses[reference] != qerrSuccess) {
        ++reference;
    }
    if (reference == frameCount) {
        reference = 0;
    }
    const CameraFrame &first = frames[reference];
    std::vector<bool> kept(frameCount);
    for (uint32_t k = 0; k < frameCount; ++k) {
        kept[k] = k == reference || (grabStatuses[k] == qerrSuccess && sameGeometry(frames[k], first));
    }
    MatrixClassChoice choice = chooseMatrixClass(first.bits);
    if (!choice.supported) {
        warnings->push_back(formatted("tavik_grab: Unsupported bit depth: %d", first.bits, 0));
        return py::array(unsignedType(4), frameShape(asSeries, frameCount, 0, 0));
    }
    py::dtype dtype = unsignedType(choice.elementSize);
    size_t dataSize = 0;
    if (!matrixDataSize(first.width, first.height, choice.elementSize, &dataSize) ||
        (frameCount > 0 && dataSize > static_cast<size_t>(PTRDIFF_MAX) / frameCount)) {
        warnings->push_back(formatted("tavik_grab: Invalid frame size: %d x %d", first.width, first.height));
        return py::array(dtype, frameShape(asSeries, frameCount, 0, 0));
    }
    std::vector<py::ssize_t> shape = frameShape(asSeries, frameCount, first.height, first.width);
    for (uint32_t k = 0; k < frameCount; ++k) {
        if (grabStatuses[k] == qerrSuccess && !sameGeometry(frames[k], first)) {
            warnings->push_back(formatted("tavik_grab: Frame %d differs from the first.", static_cast<int>(k + 1), 0));
        }
    }

    // The block itself, when every frame's part is exactly its bytes (or the one frame fits in its
    // part): what the driver left past the bytes it claims to have written, and the part of a frame
    // unlike the first, is zeroed in place, so that the array holds what the plug-in's matrix holds.
    bool viewable = frameCount == 1 ? dataSize <= frameBytes : dataSize == frameBytes;
    if (viewable) {
        unsigned char *bytes = static_cast<unsigned char *>(owned.get());
        for (uint32_t k = 0; k < frameCount; ++k) {
            unsigned char *part = bytes + static_cast<size_t>(k) * frameBytes;
            size_t written = kept[k] ? copyLength(frames[k].bufferSize, frameBytes, dataSize) : 0;
            if (written < dataSize) {
                memset(part + written, 0, dataSize - written);
            }
        }
        void *data = owned.get();
        py::capsule owner(data, [](void *freed) { releaseFrameMemory(freed); });
        owned.release();
        return py::array(dtype, shape, {}, data, owner);
    }

    // A copy, packed, with every byte the driver did not write zero.
    py::array packed(dtype, shape);
    unsigned char *target = static_cast<unsigned char *>(packed.mutable_data());
    const unsigned char *source = static_cast<const unsigned char *>(owned.get());
    for (uint32_t k = 0; k < frameCount; ++k) {
        unsigned char *part = target + static_cast<size_t>(k) * dataSize;
        size_t written = kept[k] ? copyLength(frames[k].bufferSize, frameBytes, dataSize) : 0;
        memcpy(part, source + static_cast<size_t>(k) * frameBytes, written);
        memset(part + written, 0, dataSize - written);
    }
    return packed;
}
