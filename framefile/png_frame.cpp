// One frame as PNG through libpng: 8 or 16 bits of gray, 16-bit samples big-endian as PNG has them, sBIT its depth.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <png.h>

#include "frame_writers.h"

namespace {

// libpng's errors end in a longjmp to writeRows below, which holds nothing that needs undoing; the
// text is kept for the caller first.
struct PngFailure {
    char text[frameFileMessageSize / 2];
};

void keepPngError(png_structp png, png_const_charp message) {
    PngFailure *failure = static_cast<PngFailure *>(png_get_error_ptr(png));
    snprintf(failure->text, sizeof failure->text, "%s", message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// Everything libpng may jump out of, and nothing else: plain values only, so that the jump
// crosses no frame with something to release. The caller destroys png and info either way.
int writeRows(png_structp png, png_infop info, FILE *stream, const FrameFilePage *page, const char *description) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return 0;
    }
    png_init_io(png, stream);
    png_set_IHDR(png, info, static_cast<png_uint_32>(page->width), static_cast<png_uint_32>(page->height),
                 static_cast<int>(page->sampleBytes * 8), PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The frame's depth as its significant bits, so that a viewer scales a 12-bit frame to its range.
    uint32_t depth = page->record != nullptr ? page->record->bits : page->sampleBytes * 8;
    if (depth > 0 && depth <= page->sampleBytes * 8) {
        png_color_8 significant;
        memset(&significant, 0, sizeof significant);
        significant.gray = static_cast<png_byte>(depth);
        png_set_sBIT(png, info, &significant);
    }
    png_text text;
    memset(&text, 0, sizeof text);
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char *>("Description");
    text.text = const_cast<char *>(description);
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    const unsigned short probe = 1;
    if (page->sampleBytes == 2 && *reinterpret_cast<const unsigned char *>(&probe) == 1) {
        png_set_swap(png);  // this machine's little-endian samples to PNG's big-endian ones
    }
    const png_byte *row = static_cast<const png_byte *>(page->pixels);
    const size_t rowBytes = static_cast<size_t>(page->width) * page->sampleBytes;
    for (int32_t y = 0; y < page->height; ++y) {
        png_write_row(png, row + static_cast<size_t>(y) * rowBytes);
    }
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

bool writePngFrame(FrameFile *file, const FrameFilePage *page) {
    const char *description = describeForFile(file, page);
    if (description == nullptr) {
        return false;
    }
    PngFailure failure{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, keepPngError, ignorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
        return false;
    }
    int written = writeRows(png, info, file->stream, page, description);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': libpng: %s.", file->path,
                             failure.text[0] != '\0' ? failure.text : "the write failed");
        return false;
    }
    return true;
}
