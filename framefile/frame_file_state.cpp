// The state the writers share: the format's name, the first failure kept, the checks of a page.
#include "frame_file_state.h"

#include <stdarg.h>
#include <stdint.h>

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
    vsnprintf(file->message, sizeof file->message, format, arguments);
    va_end(arguments);
}

bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes) {
    uint32_t most = file->format == frameFileTiff ? 4 : 2;
    if (page->sampleBytes != 1 && page->sampleBytes != 2 && (page->sampleBytes != 4 || most < 4)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': %s holds %s a sample, not %u bits.",
                             static_cast<unsigned>(page->index + 1), file->path, frameFileFormatName(file->format),
                             most == 4 ? "8, 16 or 32 bits" : "8 or 16 bits",
                             static_cast<unsigned>(page->sampleBytes * 8));
        return false;
    }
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
