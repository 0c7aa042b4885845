// The simulated camera's frame geometry: the bytes a pixel takes and the bytes a frame takes.
#ifndef TAVIK_QCAMSIM_SIM_FRAME_GEOMETRY_H
#define TAVIK_QCAMSIM_SIM_FRAME_GEOMETRY_H

#include <stdint.h>

// Bytes a pixel takes in the frame: 1 up to 8 bits, 2 up to 16, 4 up to 32, 8 up to 64; a wider
// pixel takes its bits rounded up to whole bytes.
uint32_t simBytesPerPixel(uint16_t bits);

// Pixels along a dimension: a negative width or height holds none.
uint32_t simPixelsAlong(int32_t dimension);

// The bytes a frame of this size and depth takes; a size past 64 bits counts as UINT64_MAX, so
// that it is too big for any buffer rather than small after wrapping.
uint64_t simFrameBytes(int32_t width, int32_t height, uint16_t bits);

#endif
