// One run's frames as a NumPy array: dtype by depth, geometry by the series rules, copy only if need be.
#include "frame_array.h"

#include <stdint.h>

#include <memory>

#include "frame_memory.h"
#include "frame_series.h"

namespace py = pybind11;

namespace {

struct BlockRelease {
    void operator()(void *block) const { releaseFrameMemory(block); }
};
typedef std::unique_ptr<void, BlockRelease> OwnedBlock;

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

}  // namespace

bool frameArray(void *block, size_t frameBytes, const CameraFrame *frames, const QCam_Err *grabStatuses,
                uint32_t frameCount, bool asSeries, FrameWarnings *warnings, py::array *array) {
    OwnedBlock owned(block);
    const uint32_t reference = seriesReferenceFrame(grabStatuses, frameCount);
    const CameraFrame &first = frames[reference];
    const FrameShape shape = frameShapeOf(&first, frameCount);
    if (shape.verdict != frameShapeUsable) {
        char text[frameTextSize];
        frameShapeText(&shape, &first, text, sizeof text);
        warnings->push_back(text);
        uint32_t elementSize = shape.verdict == frameDepthUnsupported ? 4 : shape.choice.elementSize;
        *array = py::array(unsignedType(elementSize), frameShape(asSeries, frameCount, 0, 0));
        return true;
    }
    py::dtype dtype = unsignedType(shape.choice.elementSize);
    const size_t dataSize = shape.frameBytes;
    for (uint32_t k = 0; k < frameCount; ++k) {
        if (seriesFrameFate(frames, grabStatuses, k, reference) == seriesFrameDiffers) {
            char text[frameTextSize];
            frameDiffersText(k, text, sizeof text);
            warnings->push_back(text);
        }
    }
    std::vector<py::ssize_t> dimensions = frameShape(asSeries, frameCount, first.height, first.width);

    // The block itself, when every frame's part is exactly its bytes (or the one frame fits in its
    // part): what the driver left past the bytes it claims to have written, and the part of a frame
    // that failed or differs, is zeroed in place, so that the array holds what the plug-in's matrix holds.
    bool viewable = frameCount == 1 ? dataSize <= frameBytes : dataSize == frameBytes;
    if (viewable) {
        unsigned char *bytes = static_cast<unsigned char *>(owned.get());
        for (uint32_t k = 0; k < frameCount; ++k) {
            unsigned char *part = bytes + static_cast<size_t>(k) * frameBytes;
            size_t kept = seriesKeptLength(frames, grabStatuses, k, reference, static_cast<uint32_t>(frameBytes), dataSize);
            fillFrameBytes(part, part, kept, dataSize, false);
        }
        void *data = owned.get();
        py::capsule owner(data, [](void *freed) { releaseFrameMemory(freed); });
        owned.release();
        *array = py::array(dtype, dimensions, {}, data, owner);
        return true;
    }

    // A copy, packed, with every byte the driver did not write zero. Its size is computable (the
    // shape is usable), but memory may hold no array of it: that is the allocation's failure.
    if (dataSize > static_cast<size_t>(PTRDIFF_MAX) / (frameCount > 0 ? frameCount : 1)) {
        return false;
    }
    py::array packed;
    try {
        packed = py::array(dtype, dimensions);
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_MemoryError)) {
            throw;
        }
        return false;
    }
    unsigned char *target = static_cast<unsigned char *>(packed.mutable_data());
    const unsigned char *source = static_cast<const unsigned char *>(owned.get());
    for (uint32_t k = 0; k < frameCount; ++k) {
        size_t kept = seriesKeptLength(frames, grabStatuses, k, reference, static_cast<uint32_t>(frameBytes), dataSize);
        fillFrameBytes(target + static_cast<size_t>(k) * dataSize, source + static_cast<size_t>(k) * frameBytes, kept,
                       dataSize, false);
    }
    *array = packed;
    return true;
}
