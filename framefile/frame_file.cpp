// Frame files by extension: the checks made before a grab, the writer's own .part file, its finish and rename.
#include "frame_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame_writers.h"

namespace {

// Saves frames under the caller's name by writing them to a temporary file beside it and moving
// that into place at the end. openFrameFile makes the checks and creates the temporary file,
// writeFramePage hands each page to the writer of its format, and finishFrameFile closes, renames
// or removes the file and frees it. saveFrameFile runs that order for pages already in memory. The
// FrameFile carries the first failure through these calls: after it no page is written, yet
// finishFrameFile must still be called to release the file.
bool endsWith(const char *text, const char *suffix) {
    size_t length = strlen(text);
    size_t suffixLength = strlen(suffix);
    return length > suffixLength && strcasecmp(text + length - suffixLength, suffix) == 0 &&
           text[length - suffixLength - 1] != '/';
}

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as existing
// and is not replaced without overwrite.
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
    // The copy stops before the slash: in /data/run.tif the last slash is at 5, so the folder is
    // the 5 characters /data.
    size_t length = static_cast<size_t>(slash - path);
    char *folder = static_cast<char *>(malloc(length + 1));
    if (folder == nullptr) {
        errno = ENOMEM;
        return false;
    }
    memcpy(folder, path, length);
    folder[length] = '\0';
    bool writable = access(folder, W_OK | X_OK) == 0;
    // free may change errno, which placeCheck prints as the reason, so it is kept across the call.
    int reason = errno;
    free(folder);
    errno = reason;
    return writable;
}

// Refusals of the file's place, shared by the check before the grab and the open.
FrameFileCheck placeCheck(const char *path, bool overwrite, char *message, size_t messageSize) {
    struct stat status;
    // stat follows links, so a link to a folder is refused too. This comes first because
    // overwriting cannot help there.
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': it is a folder.", path);
        return frameFileCheckCannotWrite;
    }
    if (!overwrite && exists(path)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': the file exists (overwriting was not asked for).",
                 path);
        return frameFileCheckExists;
    }
    if (!folderWritable(path)) {
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': %s.", path, strerror(errno));
        return frameFileCheckCannotWrite;
    }
    return frameFileCheckPassed;
}

// This writer's own temporary file beside path, PATH.<process>-<count>.part, created exclusively
// (never through a link, never one another writer has); its name in C-heap memory, or null with
// errno saying why.
char *createPartFile(const char *path, bool readable, int *descriptor) {
    static unsigned partsMade = 0;  // a process's writers each take their own number
    // What follows path takes at most 38 bytes: a dot, 20 for the process, a dash, 10 for the
    // number, 5 for .part and the ending zero.
    size_t room = strlen(path) + 48;
    char *part = static_cast<char *>(malloc(room));
    if (part == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned number = __atomic_fetch_add(&partsMade, 1u, __ATOMIC_RELAXED);
        snprintf(part, room, "%s.%ld-%u.part", path, static_cast<long>(getpid()), number);
        *descriptor = open(part, flags, 0666);
        if (*descriptor >= 0) {
            return part;
        }
        if (errno != EEXIST) {
            break;  // a name left by an earlier process of the same number is the only reason to try again
        }
    }
    int reason = errno;
    free(part);
    errno = reason;
    return nullptr;
}

// FILE from the finished temporary file, in one step: replacing what is there when overwriting,
// else never a file that appeared meanwhile (errno EEXIST then).
bool putInPlace(const char *partPath, const char *path, bool overwrite) {
    // Both names lie in one folder, so rename replaces the old file in one step, and a reader
    // finds either the old file or the finished one.
    if (overwrite) {
        return rename(partPath, path) == 0;
    }
    if (renameat2(AT_FDCWD, partPath, AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two say that the flag or the call is not supported; another errno, EEXIST among them,
    // is the real answer and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link is made only where no name is.
    if (link(partPath, path) != 0) {
        return false;
    }
    // The data has two names at this point. If the temporary one cannot be dropped, the frames are
    // still in place, so the result stays true.
    unlink(partPath);
    return true;
}

}  // namespace

// Goes by the name alone. A bare extension, such as .tif or data/.png, is unknown, because
// endsWith wants a character other than a slash before it.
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

// Tests extension, then count, then the place on disk: three frames for run.png stop at the count,
// three for run.tif go on to placeCheck. The place may change after a pass, so putInPlace guards
// against an existing file again.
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
                 static_cast<unsigned>(frameCount), path, frameFileFormatName(format));
        return frameFileCheckRefused;
    }
    return placeCheck(path, overwrite, message, messageSize);
}

FrameFile *openFrameFile(const char *path, const FrameFileOptions *options, FrameFileCheck *refusal, char *message,
                         size_t messageSize) {
    FrameFileCheck ignored;
    refusal = refusal != nullptr ? refusal : &ignored;
    *refusal = checkFrameFile(path, options->frameCount, options->overwrite, message, messageSize);
    if (*refusal != frameFileCheckPassed) {
        return nullptr;
    }
    // Zeroed memory is the starting state the rest relies on: not failed, no pages, no stream, no
    // description.
    FrameFile *file = static_cast<FrameFile *>(calloc(1, sizeof(FrameFile)));
    size_t length = strlen(path);
    char *ownPath = static_cast<char *>(malloc(length + 1));
    if (file == nullptr || ownPath == nullptr) {
        free(file);
        free(ownPath);
        snprintf(message, messageSize, "tavik_grab: Cannot save to '%s': out of memory.", path);
        *refusal = frameFileCheckCannotWrite;
        return nullptr;
    }
    memcpy(ownPath, path, length + 1);
    file->format = frameFileFormatOf(path);
    file->path = ownPath;
    file->overwrite = options->overwrite;
    file->frameCount = options->frameCount;
    file->bytesPerFrame = options->bytesPerFrame;
    file->descriptor = -1;
    // The TIFF writer reads back the records of frames that wait for a geometry.
    file->partPath = createPartFile(path, file->format == frameFileTiff, &file->descriptor);
    if (file->partPath == nullptr) {
        int reason = errno;
        snprintf(message, messageSize,
                 "tavik_grab: Cannot save to '%s': its temporary file, the same name with '.%ld-N.part' after it, cannot be made: %s.",
                 path, static_cast<long>(getpid()), strerror(reason));
        *refusal = frameFileCheckCannotWrite;
        free(ownPath);
        free(file);
        return nullptr;
    }
    bool opened = true;
    if (file->format == frameFileTiff) {
        opened = openTiffPages(file);
    } else {
        file->stream = fdopen(file->descriptor, "wb");
        if (file->stream == nullptr) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", path, strerror(errno));
            opened = false;
        } else {
            // The stream owns the descriptor from here and fclose closes it; -1 keeps it from
            // being closed a second time.
            file->descriptor = -1;
        }
    }
    if (!opened) {
        snprintf(message, messageSize, "%s", file->message);
        *refusal = frameFileCheckCannotWrite;
        if (file->descriptor >= 0) {
            close(file->descriptor);
        }
        unlink(file->partPath);
        free(file->partPath);
        free(ownPath);
        free(file);
        return nullptr;
    }
    return file;
}

bool writeFramePage(FrameFile *file, const FrameFilePage *page) {
    if (file->failed) {
        return false;
    }
    // A second page marks the file failed, so finishFrameFile returns false even when the first
    // picture is put in place.
    if (file->format != frameFileTiff && file->pagesWritten > 0) {
        noteFrameFileFailure(file, "tavik_grab: Cannot save a second frame to '%s': %s holds one frame.", file->path,
                             frameFileFormatName(file->format));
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
    if (written && file->format != frameFileTiff) {
        ++file->pagesWritten;  // the TIFF writer counts the pages it links
    }
    return written;
}

// Points into file, so it is valid only until finishFrameFile frees it; the text is empty while
// nothing has failed.
const char *frameFileMessage(const FrameFile *file) {
    return file->message;
}

uint32_t framePagesWritten(const FrameFile *file) {
    return file->pagesWritten;
}

const char *frameFilePartPath(const FrameFile *file) {
    return file->partPath;
}

// Closes before renaming, so that buffered bytes and late write errors are dealt with before the
// final name appears. It frees file whatever the result, so the caller must not use it, or texts
// obtained from it, afterwards.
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
        // fclose stands first in the test so that it runs even after a failed flush; the other
        // order would leak the stream.
        if (fclose(file->stream) != 0 && closed) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': %s.", file->path, strerror(errno));
            closed = false;
        }
        file->stream = nullptr;
    }
    // A PNG or PGM that did not close whole has no whole picture; a TIFF's pages are whole whatever failed.
    bool whole = file->format == frameFileTiff || closed;
    bool renamed = false;
    if (whole && file->pagesWritten > 0) {
        // When this fails the temporary file is left where it is, since it holds the frames, and
        // both messages below name it.
        if (putInPlace(file->partPath, file->path, file->overwrite)) {
            renamed = true;
        } else if (errno == EEXIST) {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': the file appeared while it was written; the frames are in '%s'.",
                                 file->path, file->partPath);
        } else {
            noteFrameFileFailure(file, "tavik_grab: Cannot save to '%s': its temporary file '%s' cannot be renamed: %s.",
                                 file->path, file->partPath, strerror(errno));
        }
    } else {
        // Reached without any page, or with a PNG or PGM that did not close whole, whose failure
        // is already noted.
        unlink(file->partPath);
        if (file->pagesWritten == 0) {
            noteFrameFileFailure(file, "tavik_grab: Nothing was saved to '%s': no frame was written.", file->path);
        }
    }
    // Being in place is not enough: a TIFF with three pages written and a failed fourth is
    // renamed, yet the result is false and message gives the noted failure.
    bool saved = renamed && !file->failed;
    if (!saved) {
        snprintf(message, messageSize, "%s", file->message);
    }
    free(file->description);
    free(file->path);
    free(file->partPath);
    free(file);
    return saved;
}

// The checks at the open use options->frameCount, not pageCount: with 1 there and two pages for
// run.png, the open can pass and writeFramePage refuses the second.
bool saveFrameFile(const char *path, const FrameFileOptions *options, const FrameFilePage *pages, uint32_t pageCount,
                   char *message, size_t messageSize) {
    FrameFile *file = openFrameFile(path, options, nullptr, message, messageSize);
    if (file == nullptr) {
        return false;
    }
    for (uint32_t k = 0; k < pageCount; ++k) {
        if (!writeFramePage(file, &pages[k])) {
            // Leaves only the loop: finishFrameFile must still keep the pages already written and
            // free the file.
            break;
        }
    }
    return finishFrameFile(file, message, messageSize);
}
