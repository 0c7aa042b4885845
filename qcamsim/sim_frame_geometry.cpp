// How many bytes the simulated camera's pixels and frames take, counted without wrapping.
#include "sim_frame_geometry.h"

uint32_t simBytesPerPixel(uint16_t bits) {
    // The word sizes of the host's integer classes, which a real driver fills; past 64 bits no
    // class holds a pixel and the bytes are simply packed.
    if (bits <= 8) {
        return 1;
    }
    if (bits <= 16) {
        return 2;
    }
    if (bits <= 32) {
        return 4;
    }
    if (bits <= 64) {
        return 8;
    }
    return (static_cast<uint32_t>(bits) + 7u) / 8u;
}

uint32_t simPixelsAlong(int32_t dimension) {
    return dimension > 0 ? static_cast<uint32_t>(dimension) : 0u;
}

uint64_t simFrameBytes(int32_t width, int32_t height, uint16_t bits) {
    uint64_t pixels = uint64_t{simPixelsAlong(width)} * simPixelsAlong(height);  // below 2^62
    uint64_t bytesPerPixel = simBytesPerPixel(bits);
    return pixels > UINT64_MAX / bytesPerPixel ? UINT64_MAX : pixels * bytesPerPixel;
}
