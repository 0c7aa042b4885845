// Recording to disk in the memory of a frame or a ring: each frame's page written from the buffer it came in.
#include "frame_recording.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "frame_layout.h"

namespace {

// Keeps the first failure only: once saveFailed is set, later calls return before they format, so
// message still names what went wrong first. The separate declaration carries the format
// attribute, which GCC does not take on a definition in this position.
void noteFailure(FrameRecording *recording, const char *format, ...) __attribute__((format(printf, 2, 3)));
void noteFailure(FrameRecording *recording, const char *format, ...) {
    if (recording->saveFailed) {
        return;
    }
    recording->saveFailed = true;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(recording->message, sizeof recording->message, format, arguments);
    va_end(arguments);
}

// Makes room for element number count, counted from 0, so capacity must end up above count. When
// realloc fails, the old block and capacity stay as they were and still belong to the caller.
bool grow(void **block, uint32_t *capacity, uint32_t count, size_t elementSize) {
    if (count < *capacity) {
        return true;
    }
    // Starts at 16 and doubles, so recording 1000 failed indices goes through 16, 32, 64 and on to
    // 1024. Near the top it saturates instead of wrapping to a small number.
    uint32_t wanted = *capacity < 16 ? 16 : (*capacity > UINT32_MAX / 2 ? UINT32_MAX : *capacity * 2);
    void *grown = realloc(*block, static_cast<size_t>(wanted) * elementSize);
    if (grown == nullptr) {
        return false;
    }
    *block = grown;
    *capacity = wanted;
    return true;
}

// Gathers one page from the frame and from what the recording knows of the run. The page only
// borrows its pointers, and pagesWritten rises only after the write has succeeded.
bool writePage(FrameRecording *recording, const void *pixels, int32_t width, int32_t height, uint32_t sampleBytes,
               uint32_t index, const CameraFrame *record, QCam_Err status, const FrameStamp &stamp, bool closeKnown,
               QCam_Err closeStatus) {
    if (recording->file == nullptr) {
        return false;  // refused at the start
    }
    FrameFilePage page{};
    page.pixels = pixels;
    page.width = width;
    page.height = height;
    page.sampleBytes = sampleBytes;
    page.index = index;
    page.record = record;
    page.cameraId = recording->outcome->openedCamera.cameraId;
    page.uniqueId = recording->outcome->openedCamera.uniqueId;
    page.grabStatus = status;
    page.closeStatus = closeStatus;
    page.closeKnown = closeKnown;
    page.stamp = stamp;
    page.wallTimeMs = recording->grabWallTimeMs;
    page.settings = recording->settings;
    page.driverName = recording->driver.name;
    page.driverFile = recording->driver.path;
    if (!writeFramePage(recording->file, &page)) {
        noteFailure(recording, "%s", frameFileMessage(recording->file));
        return false;
    }
    ++recording->pagesWritten;
    return true;
}

// The geometry a frame that worked claims, when it fits its buffer; else the save fails.
bool frameGeometry(FrameRecording *recording, uint32_t index, const CameraFrame *frame, uint32_t *sampleBytes,
                   size_t *dataSize) {
    // Four bytes is the widest sample taken, so a depth that has a matrix class with wider
    // elements is still refused here.
    MatrixClassChoice choice = chooseMatrixClass(frame->bits);
    if (!choice.supported || choice.elementSize > 4) {
        noteFailure(recording, "tavik_grab: Cannot save frame %u to '%s': TIFF holds 8, 16 or 32 bits a sample, not %d bits.",
                    static_cast<unsigned>(index + 1), recording->path, static_cast<int>(frame->bits));
        return false;
    }
    // The order matters: the signs are tested before the size is computed, and dataSize is
    // compared only once matrixDataSize has filled it. A 1000 x 800 frame of 2-byte samples needs
    // 1600000 bytes of buffer.
    if (frame->width <= 0 || frame->height <= 0 ||
        !matrixDataSize(frame->width, frame->height, choice.elementSize, dataSize) ||
        *dataSize > recording->outcome->allocatedSize) {
        noteFailure(recording, "tavik_grab: Cannot save frame %u to '%s': the driver says %d x %d pixels of %d bits, which its buffer of %u bytes does not hold.",
                    static_cast<unsigned>(index + 1), recording->path, static_cast<int>(frame->width),
                    static_cast<int>(frame->height), static_cast<int>(frame->bits),
                    static_cast<unsigned>(recording->outcome->allocatedSize));
        return false;
    }
    *sampleBytes = choice.elementSize;
    return true;
}

// A frame that worked is checked and its geometry adopted if it is the first. A failed one becomes
// a blank page of that geometry, or waits without pixels while none is known. The blanking happens
// in the frame's own buffer, so that buffer must still be writable and not yet handed back.
bool writeFrame(FrameRecording *recording, uint32_t index, const CameraFrame *frame, QCam_Err status,
                const FrameStamp &stamp, bool closeKnown, QCam_Err closeStatus) {
    unsigned char *pixels = static_cast<unsigned char *>(frame->pBuffer);
    if (status != qerrSuccess) {
        if (!recording->geometryKnown) {
            if (closeKnown) {
                // The run is over and no frame worked: nothing has a picture to give these pages.
                noteFailure(recording, "tavik_grab: Nothing was saved to '%s': no grab worked, so no frame has a size.",
                            recording->path);
                return false;
            }
            // A page without pixels: its record waits in the file for the first frame that works.
            ++recording->waitingCount;
            return writePage(recording, nullptr, 0, 0, 0, index, frame, status, stamp, false, 0);
        }
        // Whatever a failed grab left in the buffer is not a picture.
        size_t bytes = static_cast<size_t>(recording->width) * static_cast<size_t>(recording->height) * recording->sampleBytes;
        // Zero bytes are kept, so the whole page is blanked. The size is that of the first frame
        // that worked, which frameGeometry has already checked against the buffer.
        fillFrameBytes(pixels, pixels, 0, bytes, false);
        return writePage(recording, pixels, recording->width, recording->height, recording->sampleBytes, index, frame,
                         status, stamp, closeKnown, closeStatus);
    }
    uint32_t sampleBytes = 0;
    size_t dataSize = 0;
    if (!frameGeometry(recording, index, frame, &sampleBytes, &dataSize)) {
        return false;
    }
    // Only the first good frame sets the geometry. Later good frames are written with their own
    // width and height, while failed ones keep using this one.
    if (!recording->geometryKnown) {
        recording->geometryKnown = true;
        recording->width = frame->width;
        recording->height = frame->height;
        recording->sampleBytes = sampleBytes;
        recording->waitingCount = 0;
    }
    // Past what the driver says it wrote the page reads zero, as the arrays and matrices of a grab do.
    fillFrameBytes(pixels, pixels, copyLength(frame->bufferSize, recording->outcome->allocatedSize, dataSize), dataSize,
                   false);
    return writePage(recording, pixels, frame->width, frame->height, sampleBytes, index, frame, status, stamp,
                     closeKnown, closeStatus);
}

}  // namespace

// Keeps path and outcome as pointers, so both must outlive the recording. The reset also clears
// settings, which must therefore be set after this call, and drops any failedIndices without
// freeing them.
FrameFileCheck startFrameRecording(FrameRecording *recording, const char *path, bool overwrite, uint32_t frameCount,
                                   const GrabOutcome *outcome) {
    *recording = FrameRecording{};
    recording->path = path;
    recording->overwrite = overwrite;
    recording->frameCount = frameCount;
    recording->outcome = outcome;
    // Opened before the driver is loaded: what the file system refuses, it refuses before a camera is touched.
    FrameFileOptions options{overwrite, frameCount, 0};
    FrameFileCheck refusal = frameFileCheckPassed;
    recording->file = openFrameFile(path, &options, &refusal, recording->message, sizeof recording->message);
    // A refused open counts as a failed save: recording stops at once, and the message
    // openFrameFile wrote is not replaced by a later one.
    recording->saveFailed = recording->file == nullptr;
    return refusal;
}

int64_t frameWallTimeMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool recordFrame(FrameRecording *recording, uint32_t index, const CameraFrame *frame, QCam_Err status,
                 const FrameStamp *stamp, bool last) {
    return recordFrameTakenAt(recording, index, frame, status, stamp, last, frameWallTimeMs());
}

// Counts a failed grab, then either holds the frame or writes it at once. A held frame's record is
// copied but its pixels are not, so the buffer must stay untouched until writeHeldFrame or
// finishFrameRecording has run.
bool recordFrameTakenAt(FrameRecording *recording, uint32_t index, const CameraFrame *frame, QCam_Err status,
                        const FrameStamp *stamp, bool last, int64_t wallTimeMs) {
    if (recording->saveFailed) {
        return false;
    }
    const FrameStamp given = stamp != nullptr ? *stamp : FrameStamp{};
    // There is one time slot, not one per held frame. A held page must be written before the next
    // frame is recorded, as the writer's thread does, or it would carry the next frame's time.
    recording->grabWallTimeMs = wallTimeMs;
    // Skipped on the writer's thread, because queueFramePage has already set driverKnown there.
    if (!recording->driverKnown) {
        identifyLoadedDriver(&recording->driver);  // loaded by now; nothing allocated
        recording->driverKnown = true;
    }
    if (status != qerrSuccess) {
        ++recording->failedGrabs;
        // The first ones by index, the rest only counted: each page says its own status.
        if (recording->failedGrabs <= frameRecordingFailedIndexBound) {
            // failedGrabs already counts this frame, so its slot is one less: the first failure
            // goes to slot 0, the 1000th to slot 999, and the 1001st is only counted.
            if (!grow(reinterpret_cast<void **>(&recording->failedIndices), &recording->failedCapacity,
                      recording->failedGrabs - 1, sizeof(uint32_t))) {
                noteFailure(recording, "tavik_grab: Cannot save to '%s': out of memory.", recording->path);
                return false;
            }
            recording->failedIndices[recording->failedGrabs - 1] = index;
        }
    }
    // True here means held, not written: a failure to write this page shows only in writeHeldFrame
    // or finishFrameRecording.
    if (last) {
        recording->holding = true;
        recording->heldIndex = index;
        recording->heldStatus = status;
        recording->heldRecord = *frame;
        recording->heldStamp = given;
        return true;
    }
    return writeFrame(recording, index, frame, status, given, false, 0);
}

bool writeHeldFrame(FrameRecording *recording) {
    if (!recording->holding) {
        return !recording->saveFailed;
    }
    // Cleared before the write, so that finishFrameRecording cannot write the same page a second
    // time.
    recording->holding = false;
    if (recording->saveFailed) {
        return false;
    }
    return writeFrame(recording, recording->heldIndex, &recording->heldRecord, recording->heldStatus,
                      recording->heldStamp, false, 0);
}

bool finishFrameRecording(FrameRecording *recording, QCam_Err closeStatus) {
    // The result can be ignored, since a failed write leaves saveFailed set and the steps below
    // read that. The held page goes first because it may be the frame that gives the waiting ones
    // their size.
    if (recording->holding && !recording->saveFailed) {
        writeFrame(recording, recording->heldIndex, &recording->heldRecord, recording->heldStatus,
                   recording->heldStamp, true, closeStatus);
    }
    recording->holding = false;
    // Reached when failed frames were written without pixels and no later frame, held or not, gave
    // them a geometry.
    if (!recording->saveFailed && recording->waitingCount > 0) {
        noteFailure(recording, "tavik_grab: Nothing was saved to '%s': no grab worked, so no frame has a size.",
                    recording->path);
    }
    // A run that handed frames back but none to the recording (a stream that ended before its first
    // frame): no page.
    if (!recording->saveFailed && recording->file != nullptr && framePagesWritten(recording->file) == 0 &&
        recording->outcome != nullptr && recording->outcome->end == grabFrameHandedBack) {
        noteFailure(recording, "tavik_grab: Nothing was saved to '%s': the camera gave no frame.", recording->path);
    }
    // The file is finished even after a failed save. Its message goes to a local buffer first, so
    // that noteFailure can keep an earlier reason. Clearing the pointer stops a second call from
    // finishing it again.
    if (recording->file != nullptr) {
        recording->pagesWritten = framePagesWritten(recording->file);
        char finishMessage[frameFileMessageSize];
        if (!finishFrameFile(recording->file, finishMessage, sizeof finishMessage)) {
            noteFailure(recording, "%s", finishMessage);
        }
        recording->file = nullptr;
    }
    recording->waitingCount = 0;
    return !recording->saveFailed;
}

// failedGrabs stays readable afterwards, and the cleared pointer makes a repeated call harmless.
void releaseFrameRecording(FrameRecording *recording) {
    free(recording->failedIndices);
    recording->failedIndices = nullptr;
    recording->failedCapacity = 0;
}
