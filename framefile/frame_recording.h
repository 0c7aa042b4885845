// A series recorded to a TIFF file as it is grabbed: the page writing behind a recording's afterFrame.
#ifndef TAVIK_FRAMEFILE_FRAME_RECORDING_H
#define TAVIK_FRAMEFILE_FRAME_RECORDING_H

#include <stddef.h>
#include <stdint.h>

#include "frame_file.h"
#include "driver_identity.h"
#include "grab_sequence.h"

// Pages are written as the frames come, in the one buffer of a request with reuseOneFrameBuffer
// (or, on a stream, from each buffer of its ring, on the writer's thread: frame_page_writer.h):
// a frame whose grab failed becomes a zero page of the geometry of the frames that worked (the first
// ones that failed wait, their records kept in the file, for the first that works); the last frame's
// page waits for the close, so that it holds the close's status (the pages before it say null). Only
// the C heap is used, and no more of it however many grabs fail.
struct FrameRecording {
    const char *path;
    bool overwrite;
    uint32_t frameCount;
    const GrabOutcome *outcome;   // the run's, read for the buffer's size and the opened camera

    const char *settings;         // the settings text the run applies, kept in every page; null: none

    FrameFile *file;              // opened by startFrameRecording, before the driver is loaded
    uint32_t pagesWritten;
    uint32_t failedGrabs;
    bool saveFailed;
    char message[frameFileMessageSize];

    // Geometry of the first frame that worked.
    bool geometryKnown;
    int32_t width;
    int32_t height;
    uint32_t sampleBytes;

    // The first frames, all failed, before any geometry is known (their records wait in the file).
    uint32_t waitingCount;

    // The acquisition each page records: the driver (asked at the first frame, on the thread that
    // takes the frames), and when the frame's grab ended.
    DriverIdentity driver;
    bool driverKnown;
    int64_t grabWallTimeMs;

    // The last frame grabbed, written after the close.
    bool holding;
    uint32_t heldIndex;
    QCam_Err heldStatus;
    CameraFrame heldRecord;
    FrameStamp heldStamp;

    // Indices of the first frameRecordingFailedIndexBound frames whose grab failed, for the front
    // ends' summaries (C heap, grown as they come); failedGrabs counts them all.
    uint32_t *failedIndices;
    uint32_t failedCapacity;
};

enum { frameRecordingFailedIndexBound = 1000 };

// Zero-initialises recording for a run of frameCount frames into path, outcome the run's, and opens
// the file: call it before the driver is loaded. Anything but frameFileCheckPassed: refused, message
// says why, and finishFrameRecording has nothing to finish.
FrameFileCheck startFrameRecording(FrameRecording *recording, const char *path, bool overwrite, uint32_t frameCount,
                                   const GrabOutcome *outcome);

// For afterFrame: the frame just grabbed, and what the stream said of it (null: nothing). last: no
// frame follows (the series' end, or the front end stops it here): the frame is held, its pixels
// left where they are, for the close. False: the save failed (message says why) and the recording
// should stop.
bool recordFrame(FrameRecording *recording, uint32_t index, const CameraFrame *frame, QCam_Err status,
                 const FrameStamp *stamp, bool last);

// The same for a frame taken at wallTimeMs (frameWallTimeMs when it was taken), for the writer's
// thread, which records a frame some time after it came.
bool recordFrameTakenAt(FrameRecording *recording, uint32_t index, const CameraFrame *frame, QCam_Err status,
                        const FrameStamp *stamp, bool last, int64_t wallTimeMs);

// Now, in milliseconds since 1970 (UTC), as each page records when its frame came.
int64_t frameWallTimeMs(void);

// The held frame's page written now, the close not yet known, for a recording whose next frame has
// come after all (the writer's thread holds each frame until the next or the close). False: the save
// failed. True with nothing held.
bool writeHeldFrame(FrameRecording *recording);

// After the run, the camera closed and the run's buffer not yet released (the held page is in it):
// the held page with closeStatus, the file finished and renamed. True when every frame grabbed is
// in the file. Frees what the recording took but failedIndices.
bool finishFrameRecording(FrameRecording *recording, QCam_Err closeStatus);

// Frees failedIndices, once the front end has read them.
void releaseFrameRecording(FrameRecording *recording);

#endif
