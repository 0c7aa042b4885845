// The grab that both deliverables run, parameterised by the front end that calls it.
#ifndef TAVIK_CORE_GRAB_SEQUENCE_H
#define TAVIK_CORE_GRAB_SEQUENCE_H

#include <stddef.h>

#include "frame_handback.h"
#include "frame_stamp.h"
#include "run_ends.h"
#include "message_sink.h"
#include "qcam_driver.h"

// How a series and a recording take their frames where the driver has a stream (driver_extensions.h):
// a series hands the driver its own slices of the run's one block, this many in flight at most, the
// next queued as each is taken; a recording takes its frames through a ring of this many buffers,
// whatever its length; a take that waits this long for a frame ends the stream (a camera slower
// than that, or a time-lapse, asks one acquisition per frame).
enum { streamSeriesInFlight = 16, streamRingBuffers = 8, streamTakeTimeoutMs = 20000 };

// One frame as the per-frame hook sees it, the camera still open.
struct TakenFrame {
    uint32_t index;            // from 0
    const CameraFrame *frame;  // its record, pixels in frame->pBuffer
    QCam_Err status;           // its grab's status, or the stream's status of the frame
    FrameStamp stamp;          // zero off the stream
    // The buffer is lent: the hook keeps frame->pBuffer (a recording's writer has it) until it hands
    // it back through GrabRequest::handBack, from any thread, and the stream queues it again then.
    // Only a recording on the stream with a handBack lends; otherwise the buffer is the run's again
    // once the hook returns.
    bool bufferLent;
};

// What a front end hands the grab: where text goes, how the pixel buffer is allocated, what a
// failure that ends the grab does, and whether a driver found already loaded is acceptable.
// context is the front end's own and is handed, untouched, to allocZeroed and fail, so that
// neither needs a global to find the run it serves. The sinks take none: they are printf-like.
struct GrabFrontEnd {
    MessageSink sink;
    // The run's one block, asked once: exactly byteCount bytes, all zero; null when none. It holds
    // every frame of the run (frameCount x the image size, frame k's pixels from k x the image
    // size on; one frame's worth with reuseOneFrameBuffer, the ring's on a stream), a total
    // counted in size_t and refused before the allocator is asked when it does not fit (a long
    // series in a 32-bit process).
    void *(*allocZeroed)(void *context, size_t byteCount);
    void (*fail)(void *context, const char *message);         // may return (console) or not (the plug-in's host error)
    bool acceptLoadedDriver;
    void *context;
};

// Which listed camera a run opens.
enum GrabCameraChoice {
    chooseFirstCamera,     // entry 0, as a run without a request does
    chooseListPosition,    // GrabRequest::cameraPosition, counted from 0
    chooseUniqueId         // the first entry whose uniqueId is GrabRequest::uniqueId
};

// What a front end may ask beyond the one frame of the first camera. Zero-initialised, it asks
// for exactly that: the first camera, one frame, every text through the front end's sink.
struct GrabRequest {
    GrabCameraChoice choice;
    uint32_t cameraPosition;     // chooseListPosition: 0 is the list's first entry
    uint32_t cameraNumberBase;   // what the front end's users call entry 0 (1 in the plug-in), for
                                 // "No camera N in the list."
    int64_t uniqueId;            // chooseUniqueId; wider than the field, so that any number asked
                                 // for is named in "No camera with uniqueId U." as it was given
    uint32_t frameCount;         // frames between one open and one close; 0 counts as 1
    bool listOnly;               // list the cameras and stop: nothing is opened, nothing allocated

    // Text that tells how the run goes: the banner, "QCamDriver already loaded...", the camera
    // count and the list. Null: the front end's sink. Everything else (the driver's messages, the
    // in-use message, the failures of grab and close, and what fail receives) goes to the front
    // end's sink, so a quiet front end passes discardMessage here and still shows every failure.
    MessageSink progress;

    // Per-frame driver status of the grab, frameCount entries, or null. Frames a stopped series
    // never grabbed are left as they were.
    QCam_Err *grabStatuses;
    // Per-frame stamps (frame id, time, lost before), frameCount entries, or null; zero for a frame of
    // one acquisition per frame and for one a stream never delivered. Left as grabStatuses are.
    FrameStamp *frameStamps;

    // A series or a recording (frameCount above 1) is taken from the driver's stream, the camera
    // started once, where the driver has one; true asks one acquisition per frame (QCam_GrabFrame
    // each time) all the same, for time-lapse work. One frame, and a driver of the six operations,
    // always grab one acquisition per frame.
    bool oneAcquisitionPerFrame;
    // How long a take from the stream waits for a frame before the stream ends; 0: streamTakeTimeoutMs.
    // A front end's timeout per call (a camera session's grab); one acquisition per frame waits as
    // long as the driver's grab does.
    uint32_t streamTimeoutMs;

    // Features to set on the camera (NAME=VALUE pairs separated by spaces, as the front end built
    // them), applied once after the open and before the image-size query, so that a feature that
    // changes the frame's size is seen. Null, empty or only spaces: none, and the driver is never asked.
    // A driver without TavikDriver_ApplySettings refuses a request with settings before any open.
    const char *settings;

    // Recording: the memory of a series of any length stays that of a few frames, and only
    // afterFrame sees each frame; frames then holds one record. One acquisition per frame: every
    // frame is grabbed into the same one-frame buffer, zeroed again (and its one record reset to
    // pBuffer and bufferSize) before each grab, and allocZeroed is asked for one frame. On the
    // stream: a ring of min(frameCount, streamRingBuffers) buffers, asked of allocZeroed as one
    // block, each queued again once its frame has been seen (or handed back, when lent).
    bool reuseOneFrameBuffer;
    // A recording on the stream lends each frame's buffer to afterFrame, which hands it back here
    // when its writer is done with it (made by the front end, with room for streamRingBuffers).
    // While no buffer is queued the stream's loop waits for one: a writer slower than the camera
    // loses frames, counted. Null: nothing is lent.
    FrameHandBack *handBack;

    // The one per-frame hook: called after each frame, the last included, from the loop that
    // grabs or takes them, the camera still open (a slow hook is a slow consumer: on a stream the
    // camera goes on and the frames no buffer holds are lost, counted). false stops the series
    // there, the camera then closed as after the last frame; the outcome says stopped when frames
    // were left (false at the last frame stops nothing). Null: every frame is grabbed.
    bool (*afterFrame)(void *context, const TakenFrame *taken);
    void *afterFrameContext;  // the hook's own, handed to it untouched
};

// How a run ended, for front ends that want more than the yes/no of runGrabSequence.
enum GrabEnd {
    grabEndedByFailure,   // load, listing, open, information query or allocation failed: see failedStep
    grabNoCamera,
    grabCameraInUse,
    grabFrameHandedBack,  // the grab was attempted; grabStatus and closeStatus say how it went
    grabNoSuchCamera,     // the chosen position or uniqueId is not in the list; fail was called
    grabListed,           // a list-only request: cameras and cameraCount hold the list
    grabSettingsNotSupported, // the request has settings and the driver cannot apply any: nothing was
                              // opened; fail was called
    grabCameraOpened,         // a session's open (camera_session.h): the camera is open and stays so
    grabSessionBusy           // a grab on a session whose background stream runs: nothing done; fail was called
};

// How a stream ended; streamRanToEnd also for a stream that the hook stopped (see stopped).
enum GrabStreamEnd {
    streamRanToEnd,
    streamStartFailed,   // nothing was taken
    streamTakeFailed,    // a take failed (qerrUnplugged: the camera is gone)
    streamTimedOut,      // no frame within streamTakeTimeoutMs (the take's qerrLostSync)
    streamQueueFailed,   // the driver refused a buffer queued again
    streamWrongBuffer,   // the driver handed back a buffer out of turn: a driver fault, never a wrong frame
    streamStopFailed     // every frame taken, but the stop failed
};

struct GrabOutcome {
    GrabEnd end;
    GrabStep failedStep;     // set before fail is called; grabStepNone unless end is grabEndedByFailure
    QCam_Err failedStatus;   // the driver's status at failedStep; 0 for the allocation, which is ours
    uint32_t allocatedSize;  // bytes of one frame's buffer, whatever the driver leaves in bufferSize
    QCam_Err grabStatus;     // the first failed grab's status, 0 when every grab worked
    QCam_Err closeStatus;
    CameraListEntry openedCamera;  // the list entry that was opened, as the driver listed it; zero before the open

    uint32_t cameraCount;    // as the driver answered; may exceed the list's capacity
    uint32_t listedCount;    // entries of cameras filled by the driver: at most qcamListCapacity
    CameraListEntry cameras[qcamListCapacity];
    uint32_t openedPosition; // list position of openedCamera

    uint32_t framesGrabbed;  // grabs made (frames taken, and the frames a series' stream never delivered);
                             // fewer than asked when afterFrame stopped the series, or a recording's
                             // stream ended early
    uint32_t failedGrabs;
    bool stopped;            // afterFrame asked to stop before the last frame
    void *buffer;            // the one block every frame's pixels are in; the caller owns and frees it
    size_t bufferBytes;      // its size: frames x allocatedSize (allocatedSize when reuseOneFrameBuffer,
                             // the ring's buffers x allocatedSize for a recording on the stream)

    bool streamed;           // the frames were taken from the driver's stream
    GrabStreamEnd streamEnd;
    QCam_Err streamStatus;   // the status that ended the stream early (qerrDriverFault for a buffer out
                             // of turn), or its stop's failure; 0 when it ran to its end
    uint64_t lostFrames;     // the frames the camera sent that no buffer received, all the frames' lostBefore
};

// Runs the request, the front ends' one call. frames holds frameCount records (one when
// reuseOneFrameBuffer) from the caller's own memory, provided before the camera is opened; frame k
// gets pBuffer and bufferSize for its own part of the buffer and is grabbed with its own
// QCam_GrabFrame, or taken into it from the driver's stream. A stream that ends early (a failed
// start, take or queue, no frame in time, a buffer out of turn) hands back the frames it took; a
// series keeps its frameCount frames, those never taken failed with the status that ended it. True: the frames are handed back and the caller owns outcome->buffer
// (frames[0].pBuffer, zeroed by allocZeroed before the grabs), released as its allocator's memory.
// False: nothing was allocated and nothing is left to do; outcome->end says why. A null request is
// the zero-initialised one (the first camera, one frame); a null outcome is not kept.
bool runGrabSequence(const GrabFrontEnd *frontEnd, const GrabRequest *request, CameraFrame *frames,
                     GrabOutcome *outcome);

// A sink that prints nothing, for the progress of a quiet front end.
int discardMessage(const char *format, ...);

// What fail receives fits grabFailureTextBytes, its terminating zero counted: the longest is the
// settings' failure with the driver's reason (at most grabSettingsReasonBytes - 1 bytes of it). A
// front end that keeps fail's text for later keeps this many bytes.
enum { grabSettingsReasonBytes = 256, grabFailureTextBytes = 320 };

// The most the sequence prints through the sinks (what fail receives not counted): in bytes with
// every number at its widest and every failure that can happen together, and in texts (one per
// sink call). The part outside the frames, and the part of each frame. grab_texts.h sums them for
// a request.
enum GrabTextPart { grabTextsOutsideFrames, grabTextsPerFrame };
size_t grabSequenceTextBytes(GrabTextPart part);
size_t grabSequenceTextCount(GrabTextPart part);

#endif
