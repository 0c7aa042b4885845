// One frame as netpbm's binary PGM: 8 or 16 bits, 16-bit samples big-endian as the format has them.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame_writers.h"

// Writes the text header, with the description as its comment line, then the rows from top to
// bottom without padding. The first short write ends the loop.
bool writePgmFrame(FrameFile *file, const FrameFilePage *page) {
    const char *description = describeForFile(file, page);
    if (description == nullptr) {
        return false;
    }
    // The largest value the depth holds; a reader takes the sample size from it.
    unsigned maximum = page->sampleBytes == 1 ? 255u : 65535u;
    const size_t rowBytes = static_cast<size_t>(page->width) * page->sampleBytes;
    // One row of scratch space, filled only for 16-bit samples, so the page's own pixels are never
    // changed.
    unsigned char *row = static_cast<unsigned char *>(malloc(rowBytes));
    if (row == nullptr) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
        return false;
    }
    bool written = fprintf(file->stream, "P5\n# %s\n%d %d\n%u\n", description, static_cast<int>(page->width),
                           static_cast<int>(page->height), maximum) > 0;
    const unsigned char *source = static_cast<const unsigned char *>(page->pixels);
    for (int32_t y = 0; written && y < page->height; ++y) {
        const unsigned char *line = source + static_cast<size_t>(y) * rowBytes;
        if (page->sampleBytes == 2) {
            for (size_t x = 0; x < rowBytes; x += 2) {
                uint16_t sample;
                memcpy(&sample, line + x, 2);
                // Shifting the value puts the high byte first whatever the machine's byte order:
                // 0x0123 becomes 0x01, 0x23. The memcpy reads the sample without needing it
                // aligned.
                row[x] = static_cast<unsigned char>(sample >> 8);
                row[x + 1] = static_cast<unsigned char>(sample & 0xFF);
            }
            line = row;
        }
        written = fwrite(line, 1, rowBytes, file->stream) == rowBytes;
    }
    // Saved before free, which may change errno, so the message gives the write's own reason.
    int reason = errno;
    free(row);
    if (!written) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(reason));
        return false;
    }
    return true;
}
