// The grab that both deliverables run, parameterised by the front end that calls it.
#ifndef TAVIK_CORE_GRAB_SEQUENCE_H
#define TAVIK_CORE_GRAB_SEQUENCE_H

#include <stddef.h>

#include "run_ends.h"
#include "message_sink.h"
#include "qcam_driver.h"

// What a front end hands the grab: where text goes, how the pixel buffer is allocated, what a
// failure that ends the grab does, and whether a driver found already loaded is acceptable.
// context is the front end's own and is handed, untouched, to allocZeroed and fail, so that
// neither needs a global to find the run it serves. The sinks take none: they are printf-like.
struct GrabFrontEnd {
    MessageSink sink;
    // The run's one block, asked once: exactly byteCount bytes, all zero; null when none. It holds
    // every frame of the run (frameCount x the image size, frame k's pixels from k x the image
    // size on; one frame's worth with reuseOneFrameBuffer), a total counted in size_t and refused
    // before the allocator is asked when it does not fit (a long series in a 32-bit process).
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

    // Features to set on the camera (NAME=VALUE pairs separated by spaces, as the front end built
    // them), applied once after the open and before the image-size query, so that a feature that
    // changes the frame's size is seen. Null, empty or only spaces: none, and the driver is never asked.
    // A driver without TavikDriver_ApplySettings refuses a request with settings before any open.
    const char *settings;

    // Recording: every frame is grabbed into the same one-frame buffer, zeroed again (and its one
    // record reset to pBuffer and bufferSize) before each grab, so that a series of any length
    // takes the memory of one frame; frames then holds one record, and only afterFrame sees each
    // frame. The front end's allocZeroed is asked for one frame.
    bool reuseOneFrameBuffer;

    // The one per-frame hook: called after each grab, the last included, with the frame's index
    // from 0, its record (pixels in frame->pBuffer) and its grab status, the camera still open.
    // false stops the series there, the camera then closed as after the last frame; the outcome
    // says stopped when frames were left (false at the last frame stops nothing). Null: every
    // frame is grabbed.
    bool (*afterFrame)(void *context, uint32_t index, const CameraFrame *frame, QCam_Err status);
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
    grabSettingsNotSupported  // the request has settings and the driver cannot apply any: nothing was
                              // opened; fail was called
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

    uint32_t framesGrabbed;  // grabs made; fewer than asked only when afterFrame stopped the series
    uint32_t failedGrabs;
    bool stopped;            // afterFrame asked to stop before the last frame
    void *buffer;            // the one block every frame's pixels are in; the caller owns and frees it
    size_t bufferBytes;      // its size: frames x allocatedSize (allocatedSize when reuseOneFrameBuffer)
};

// Runs the request, the front ends' one call. frames holds frameCount records (one when
// reuseOneFrameBuffer) from the caller's own memory, provided before the camera is opened; frame k
// gets pBuffer and bufferSize for its own part of the buffer and is grabbed with its own
// QCam_GrabFrame. True: the frames are handed back and the caller owns outcome->buffer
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
