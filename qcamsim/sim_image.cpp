// Draws the orientation test picture into a frame buffer, a row template at a time.
#include "sim_image.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

void storePixel(uint8_t *pixel, uint32_t bytesPerPixel, uint64_t value) {
    for (uint32_t byte = 0; byte < bytesPerPixel; ++byte) {
        pixel[byte] = byte < 8 ? static_cast<uint8_t>(value >> (8 * byte)) : 0;
    }
}

// A ramp or band value times the exposure and gain's scale. Above 2^53 a double no longer holds every
// whole number, so an unscaled value is passed through untouched.
uint64_t scaled(uint64_t value, double scale, uint64_t brightest) {
    if (scale == 1.0) {
        return value;
    }
    double product = floor(static_cast<double>(value) * scale);
    if (!(product < static_cast<double>(brightest))) {
        return brightest;
    }
    return static_cast<uint64_t>(product);
}

}  // namespace

bool fillTestImage(uint8_t *buffer, uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t bits,
                   uint32_t cameraPosition, double scale) {
    if (width == 0 || height == 0) {
        return true;
    }
    const uint64_t fullScale = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;  // at most the frame's size
    // Two row templates (ramp alone, ramp plus a quarter of full scale) and the marked row; with
    // 32-bit sizes three rows of a long enough frame are more than any allocation can be.
    if (rowBytes > SIZE_MAX / 3) {
        return false;
    }
    uint8_t *templates = static_cast<uint8_t *>(malloc(3 * rowBytes));
    if (templates == nullptr) {
        return false;
    }
    uint8_t *plainRow = templates;
    uint8_t *bandRow = templates + rowBytes;
    uint8_t *markedRow = templates + 2 * rowBytes;
    const uint64_t rampTop = fullScale / 4 * 3;
    const uint64_t band = fullScale / 4;
    const uint32_t markWidth = width / 8 > 0 ? width / 8 : 1;
    const uint32_t markHeight = height / 8 > 0 ? height / 8 : 1;
    const uint32_t bandHeight = height / 16 > 0 ? height / 16 : 1;
    const uint64_t brightestScaled = fullScale > 0 ? fullScale - 1 : 0;
    for (uint32_t x = 0; x < width; ++x) {
        // Fractions in floating point: full scale may be 2^64 - 1.
        double fraction = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
        uint64_t ramp = static_cast<uint64_t>(fraction * static_cast<double>(rampTop));
        if (ramp > rampTop) {
            ramp = rampTop;
        }
        uint64_t plain = scaled(ramp, scale, brightestScaled);
        storePixel(plainRow + static_cast<size_t>(x) * bytesPerPixel, bytesPerPixel, plain);
        storePixel(bandRow + static_cast<size_t>(x) * bytesPerPixel, bytesPerPixel,
                   scaled(ramp + band, scale, brightestScaled));
        uint64_t marked = x < markWidth ? fullScale : x == markWidth ? cameraPosition : plain;
        storePixel(markedRow + static_cast<size_t>(x) * bytesPerPixel, bytesPerPixel, marked);
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = y < markHeight ? markedRow : ((y / bandHeight) % 2 ? bandRow : plainRow);
        memcpy(buffer + static_cast<size_t>(y) * rowBytes, row, rowBytes);
    }
    free(templates);
    return true;
}

void fillIndexPattern(uint8_t *buffer, uint64_t byteCount) {
    for (uint64_t k = 0; k < byteCount; ++k) {
        buffer[k] = static_cast<uint8_t>(k);
    }
}
