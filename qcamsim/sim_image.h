// The simulated camera's test picture.
#ifndef TAVIK_QCAMSIM_SIM_IMAGE_H
#define TAVIK_QCAMSIM_SIM_IMAGE_H

#include <stdint.h>

// Writes width x height pixels of bytesPerPixel bytes each, row after row, little-endian: a
// left-to-right ramp over bands that alternate down the image, with a square of full scale
// (2^bits - 1, which no other pixel reaches) in the first rows' first pixels, so that a flipped or
// transposed picture shows. In the square's rows, the pixel just right of the square holds
// cameraPosition, so that a test can read which camera of the list drew the frame. The ramp and its
// bands are multiplied by scale (the exposure and gain, simScaleOf), rounded down and clipped at
// 2^bits - 2, so that the square stays the one brightest thing; a scale of 1 leaves them as they are.
// False when the working row cannot be allocated.
bool fillTestImage(uint8_t *buffer, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t bits,
                   uint32_t cameraPosition, double scale = 1.0);

// Byte k holds k mod 256.
void fillIndexPattern(uint8_t *buffer, uint64_t byteCount);

#endif
