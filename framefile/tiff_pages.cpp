// TIFF through libtiff: one uncompressed page a frame, each handed to the system as it is written.
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <tiffio.h>

#include "frame_writers.h"

namespace {

// libtiff's errors and warnings come here instead of its default print to standard error. The
// first error is kept as the file's failure; a warning of ours to write is not one.
int keepTiffError(TIFF *, void *context, const char *module, const char *format, va_list arguments) {
    FrameFile *file = static_cast<FrameFile *>(context);
    char detail[frameFileMessageSize / 2];
    vsnprintf(detail, sizeof detail, format, arguments);
    noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': libtiff: %s%s%s.", file->path,
                         module != nullptr ? module : "", module != nullptr ? ": " : "", detail);
    return 1;
}

int ignoreTiffWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

TIFF *tiffOf(FrameFile *file) {
    return static_cast<TIFF *>(file->tiff);
}

}  // namespace

bool openTiffPages(FrameFile *file, bool bigTiff) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': out of memory.", file->path);
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffError, file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, file);
    // "w8": BigTIFF, chosen now since a file cannot change its kind once pages are in it.
    TIFF *tiff = TIFFFdOpenExt(file->descriptor, file->partPath, bigTiff ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': libtiff could not start the file.", file->path);
        return false;
    }
    file->tiff = tiff;
    file->descriptor = -1;  // closed with the TIFF
    return true;
}

bool writeTiffPage(FrameFile *file, const FrameFilePage *page, size_t pixelBytes) {
    TIFF *tiff = tiffOf(file);
    char description[frameDescriptionSize];
    if (describeFramePage(page, description, sizeof description) == 0) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the description of frame %u is too long.",
                             file->path, static_cast<unsigned>(page->index + 1));
        return false;
    }
    // One strip of the whole frame, uncompressed, in this machine's byte order (the header says
    // which): the pixels go to the file in one write, as the driver left them.
    bool tagged = TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, static_cast<uint32_t>(FILETYPE_PAGE)) &&
                  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page->width)) &&
                  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page->height)) &&
                  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(page->sampleBytes * 8)) &&
                  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1)) &&
                  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, static_cast<uint16_t>(SAMPLEFORMAT_UINT)) &&
                  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_MINISBLACK)) &&
                  TIFFSetField(tiff, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_NONE)) &&
                  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) &&
                  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page->height)) &&
                  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description) &&
                  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "tavik_grab");
    if (!tagged) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': libtiff refused the tags of frame %u.", file->path,
                             static_cast<unsigned>(page->index + 1));
        return false;
    }
    // libtiff's size type is signed: a frame past its reach is refused, not cut.
    if (pixelBytes > static_cast<size_t>(INT64_MAX) ||
        TIFFWriteRawStrip(tiff, 0, const_cast<void *>(page->pixels), static_cast<tmsize_t>(pixelBytes)) !=
            static_cast<tmsize_t>(pixelBytes)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': frame %u could not be written.", file->path,
                             static_cast<unsigned>(page->index + 1));
        return false;
    }
    if (!TIFFWriteDirectory(tiff)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the directory of frame %u could not be written.",
                             file->path, static_cast<unsigned>(page->index + 1));
        return false;
    }
    return true;
}

bool closeTiffPages(FrameFile *file) {
    TIFF *tiff = tiffOf(file);
    if (tiff == nullptr) {
        return false;
    }
    // Every page's directory is written already; what is left is the descriptor. libtiff's close
    // says nothing of a failed close, so the descriptor is closed here and its answer read.
    int descriptor = TIFFFileno(tiff);
    int duplicate = dup(descriptor);
    TIFFClose(tiff);
    file->tiff = nullptr;
    if (duplicate < 0) {
        return true;
    }
    if (close(duplicate) != 0) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
        return false;
    }
    return true;
}
