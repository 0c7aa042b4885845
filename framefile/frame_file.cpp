// Frame files by extension: the checks made before a grab, the .part file, its finish and rename.
#include "frame_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame_file_private.h"

namespace {

const char partSuffix[] = ".part";

const char *formatName(FrameFileFormat format) {
    switch (format) {
    case frameFilePng: return "PNG";
    case frameFilePgm: return "PGM";
    default: return "TIFF";
    }
}

bool endsWith(const char *text, const char *suffix) {
    size_t length = strlen(text);
    size_t suffixLength = strlen(suffix);
    return length > suffixLength && strcasecmp(text + length - suffixLength, suffix) == 0 &&
           text[length - suffixLength - 1] != '/';
}

// PATH.part in C-heap memory; null when there is none.
char *partPathOf(const char *path) {
    size_t length = strlen(path);
    char *part = static_cast<char *>(malloc(length + sizeof partSuffix));
    if (part != nullptr) {
        memcpy(part, path, length);
        memcpy(part + length, partSuffix, sizeof partSuffix);
    }
    return part;
}

bool exists(const char *path) {
    struct stat status;
    return lstat(path, &status) == 0;
}

// Whether the folder that would hold path takes new files; errno says why not.
bool folderWritable(const char *path) {
    const char *slash = strrchr(path, '/');
    if (slash == nullptr) {
        return access(".", W_OK | X_OK) == 0;
    }
    if (slash == path) {
        return access("/", W_OK | X_OK) == 0;
    }
    size_t length = static_cast<size_t>(slash - path);
    char *folder = static_cast<char *>(malloc(length + 1));
    if (folder == nullptr) {
        errno = ENOMEM;
        return false;
    }
    memcpy(folder, path, length);
    folder[length] = '\0';
    bool writable = access(folder, W_OK | X_OK) == 0;
    int reason = errno;
    free(folder);
    errno = reason;
    return writable;
}

// Refusals of the file's place, shared by the check before the grab and the open: frameFileCheckPassed,
// frameFileCheckExists or frameFileCheckCannotWrite.
FrameFileCheck placeRefused(const char *path, const char *partPath, bool overwrite, char *message, size_t messageSize) {
    struct stat status;
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': it is a folder.", path);
        return frameFileCheckCannotWrite;
    }
    if (!overwrite && exists(path)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': the file exists (overwriting was not asked for).",
                 path);
        return frameFileCheckExists;
    }
    if (!overwrite && partPath != nullptr && exists(partPath)) {
        snprintf(message, messageSize,
                 "tavik_grab: Cannot save to '%s': '%s' exists, left by a save that did not finish (overwriting was not asked for).",
                 path, partPath);
        return frameFileCheckExists;
    }
    if (!folderWritable(path)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': %s.", path, strerror(errno));
        return frameFileCheckCannotWrite;
    }
    return frameFileCheckPassed;
}

}  // namespace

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

FrameFileFormat frameFileFormatOf(const char *path) {
    if (endsWith(path, ".tif") || endsWith(path, ".tiff")) {
        return frameFileTiff;
    }
    if (endsWith(path, ".png")) {
        return frameFilePng;
    }
    if (endsWith(path, ".pgm")) {
        return frameFilePgm;
    }
    return frameFileUnknown;
}

FrameFileCheck checkFrameFile(const char *path, uint32_t frameCount, bool overwrite, char *message,
                              size_t messageSize) {
    FrameFileFormat format = frameFileFormatOf(path);
    if (format == frameFileUnknown) {
        snprintf(message, messageSize,
                 "tavik_grab: Cannot save to '%s': its extension is none of .tif, .tiff, .png and .pgm.", path);
        return frameFileCheckRefused;
    }
    if (format != frameFileTiff && frameCount > 1) {
        snprintf(message, messageSize,
                 "tavik_grab: Cannot save %u frames to '%s': %s holds one frame; a series goes to .tif or .tiff.",
                 static_cast<unsigned>(frameCount), path, formatName(format));
        return frameFileCheckRefused;
    }
    char *partPath = partPathOf(path);
    FrameFileCheck check = placeRefused(path, partPath, overwrite, message, messageSize);
    free(partPath);
    return check;
}

bool frameFileNeedsBigTiff(uint64_t frameCount, uint64_t bytesPerFrame) {
    // A page's directory, description and alignment stay well under 1 KiB; the header is 8 bytes.
    const uint64_t pageExtra = 1024;
    const uint64_t classicLimit = UINT64_C(0xFFFFFFFF);
    if (frameCount == 0) {
        frameCount = 1;
    }
    if (bytesPerFrame > classicLimit) {
        return true;
    }
    return frameCount > (classicLimit - 16) / (bytesPerFrame + pageExtra);
}

bool checkFramePage(FrameFile *file, const FrameFilePage *page, size_t *pixelBytes) {
    uint32_t most = file->format == frameFileTiff ? 4 : 2;
    if (page->sampleBytes != 1 && page->sampleBytes != 2 && (page->sampleBytes != 4 || most < 4)) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save frame %u to '%s': %s holds %s a sample, not %u bits.",
                             static_cast<unsigned>(page->index + 1), file->path, formatName(file->format),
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

FrameFile *openFrameFile(const char *path, const FrameFileOptions *options, char *message, size_t messageSize) {
    FrameFileFormat format = frameFileFormatOf(path);
    if (format == frameFileUnknown || (format != frameFileTiff && options->frameCount > 1)) {
        checkFrameFile(path, options->frameCount, options->overwrite, message, messageSize);
        return nullptr;
    }
    FrameFile *file = static_cast<FrameFile *>(calloc(1, sizeof(FrameFile)));
    size_t length = strlen(path);
    char *ownPath = static_cast<char *>(malloc(length + 1));
    char *partPath = partPathOf(path);
    if (file == nullptr || ownPath == nullptr || partPath == nullptr) {
        free(file);
        free(ownPath);
        free(partPath);
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': out of memory.", path);
        return nullptr;
    }
    memcpy(ownPath, path, length + 1);
    file->format = format;
    file->path = ownPath;
    file->partPath = partPath;
    file->overwrite = options->overwrite;
    file->descriptor = -1;
    if (placeRefused(path, partPath, options->overwrite, message, messageSize) != frameFileCheckPassed) {
        free(ownPath);
        free(partPath);
        free(file);
        return nullptr;
    }
    // Created anew, never through a link: an existing .part is replaced only when overwriting.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (options->overwrite ? O_TRUNC : O_EXCL);
    if (format == frameFileTiff) {
        flags = (flags & ~O_WRONLY) | O_RDWR;  // libtiff reads back the directories it links
    }
    file->descriptor = open(partPath, flags, 0666);
    bool opened = file->descriptor >= 0;
    if (!opened) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': %s.", path, strerror(errno));
    } else if (format == frameFileTiff) {
        opened = openTiffPages(file, frameFileNeedsBigTiff(options->frameCount, options->bytesPerFrame));
    } else {
        file->stream = fdopen(file->descriptor, "wb");
        if (file->stream == nullptr) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", path, strerror(errno));
            opened = false;
        } else {
            file->descriptor = -1;
        }
    }
    if (!opened) {
        if (file->failed) {
            snprintf(message, messageSize, "%s", file->message);
        }
        if (file->descriptor >= 0) {
            close(file->descriptor);
            unlink(partPath);
        }
        free(ownPath);
        free(partPath);
        free(file);
        return nullptr;
    }
    return file;
}

bool writeFramePage(FrameFile *file, const FrameFilePage *page) {
    if (file->failed) {
        return false;
    }
    if (file->format != frameFileTiff && file->pagesWritten > 0) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save a second frame to '%s': %s holds one frame.", file->path,
                             formatName(file->format));
        return false;
    }
    size_t pixelBytes = 0;
    if (!checkFramePage(file, page, &pixelBytes)) {
        return false;
    }
    bool written = false;
    switch (file->format) {
    case frameFileTiff: written = writeTiffPage(file, page, pixelBytes); break;
    case frameFilePng: written = writePngFrame(file, page); break;
    case frameFilePgm: written = writePgmFrame(file, page); break;
    case frameFileUnknown: break;
    }
    if (written) {
        ++file->pagesWritten;
    }
    return written;
}

const char *frameFileMessage(const FrameFile *file) {
    return file->message;
}

uint32_t framePagesWritten(const FrameFile *file) {
    return file->pagesWritten;
}

bool finishFrameFile(FrameFile *file, char *message, size_t messageSize) {
    bool closed = true;
    if (file->format == frameFileTiff) {
        closed = closeTiffPages(file);
    } else if (file->stream != nullptr) {
        // Buffered until here: a full disk may show only now.
        if (fflush(file->stream) != 0 || ferror(file->stream)) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
            closed = false;
        }
        if (fclose(file->stream) != 0 && closed) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
            closed = false;
        }
        file->stream = nullptr;
    }
    bool renamed = false;
    if (closed && file->pagesWritten > 0) {
        if (!file->overwrite && exists(file->path)) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the file appeared while it was written; the frames are in '%s'.",
                                 file->path, file->partPath);
        } else if (rename(file->partPath, file->path) != 0) {
            noteFrameFileFailure(file, "tavik_grab: Cannot rename '%s' to '%s': %s.", file->partPath, file->path,
                                 strerror(errno));
        } else {
            renamed = true;
        }
    } else if (file->pagesWritten == 0) {
        unlink(file->partPath);
        noteFrameFileFailure(file, "tavik_grab: Nothing was saved to '%s': no frame was written.", file->path);
    }
    bool saved = renamed && !file->failed;
    if (!saved) {
        snprintf(message, messageSize, "%s", file->message);
    }
    free(file->path);
    free(file->partPath);
    free(file);
    return saved;
}

bool saveFrameFile(const char *path, const FrameFileOptions *options, const FrameFilePage *pages, uint32_t pageCount,
                   char *message, size_t messageSize) {
    FrameFile *file = openFrameFile(path, options, message, messageSize);
    if (file == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < pageCount; ++k) {
        if (!writeFramePage(file, &pages[k])) {
            break;
        }
    }
    return finishFrameFile(file, message, messageSize);
}
