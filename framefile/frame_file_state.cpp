// The state the writers share: the format's name, the first failure kept, the checks of a page.
#include "frame_file_state.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>

// Holds what the format writers have in common: naming the format, keeping the first failure,
// checking a page, building its description and choosing between classic TIFF and BigTIFF. The
// checks report through noteFrameFileFailure, which marks the whole file failed, so one refused
// page also stops the pages after it.
const char *frameFileFormatName(FrameFileFormat format) {
    switch (format) {
    case frameFilePng: return "PNG";
    case frameFilePgm: return "PGM";
    default: return "TIFF";
    }
}

void noteFrameFileFailure(FrameFile *file, const char *format, ...) {
    if (file->failed) {
        return;
    }
    file->failed = true;
    va_list arguments;
    va_start(arguments, format);
    // Cuts a text longer than the message array and still ends it with a zero.
    vsnprintf(file->message, sizeof file->message, format, arguments);
    va_end(arguments);
}

bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes) {
    if (page->pixels == nullptr && file->format == frameFileTiff) {
        *pixelBytes = 0;  // a zero page, of the geometry the pages with pixels have
        return true;
    }
    // With 4 bytes a sample, a TIFF passes, while a PNG or PGM has most at 2 and is refused.
    uint32_t most = file->format == frameFileTiff ? 4 : 2;
    if (page->sampleBytes != 1 && page->sampleBytes != 2 && (page->sampleBytes != 4 || most < 4)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': %s holds %s a sample, not %u bits.",
                             static_cast<unsigned>(page->index + 1), file->path, frameFileFormatName(file->format),
                             most == 4 ? "8, 16 or 32 bits" : "8 or 16 bits",
                             static_cast<unsigned>(page->sampleBytes * 8));
        return false;
    }
    // Sizes are tested for sign before the casts, which would turn a negative one into a huge
    // number. sampleBytes is 1, 2 or 4 by now, so the division cannot be by zero.
    if (page->width <= 0 || page->height <= 0 || page->pixels == nullptr ||
        static_cast<uint64_t>(page->width) * static_cast<uint64_t>(page->height) > SIZE_MAX / page->sampleBytes) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': a frame of %d x %d pixels has no picture.",
                             static_cast<unsigned>(page->index + 1), file->path, static_cast<int>(page->width),
                             static_cast<int>(page->height));
        return false;
    }
    *pixelBytes = static_cast<size_t>(page->width) * static_cast<size_t>(page->height) * page->sampleBytes;
    return true;
}

const char *describeForFile(FrameFile *file, const FrameFilePage *page) {
    size_t bound = frameDescriptionBound(page);
    if (bound > file->descriptionCapacity) {
        // Kept apart from file->description because a failed realloc leaves the old block alive,
        // and file must still own it.
        char *grown = static_cast<char *>(realloc(file->description, bound));
        if (grown == nullptr) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
            return nullptr;
        }
        file->description = grown;
        file->descriptionCapacity = bound;
    }
    if (describeFramePage(page, file->description, file->descriptionCapacity) == 0) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the description of frame %u is too long.",
                             file->path, static_cast<unsigned>(page->index + 1));
        return nullptr;
    }
    return file->description;
}

// For 1000000 bytes a frame the quotient is 4294967279 / 1001024 = 4290, so 4290 frames stay
// classic and 4291 need BigTIFF.
bool frameFileNeedsBigTiff(uint64_t frameCount, uint64_t bytesPerFrame) {
    // A page's directory, description and alignment stay well under 1 KiB; the header is 8 bytes.
    const uint64_t pageExtra = 1024;
    const uint64_t classicLimit = UINT64_C(0xFFFFFFFF);
    if (frameCount == 0) {
        frameCount = 1;
    }
    // Also keeps the sum below from wrapping round to a small divisor.
    if (bytesPerFrame > classicLimit) {
        return true;
    }
    return frameCount > (classicLimit - 16) / (bytesPerFrame + pageExtra);
}
