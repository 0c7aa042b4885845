// A camera kept open between calls: grabs on it, a stream in the background into a ring, its features, one close.
#ifndef TAVIK_CORE_CAMERA_SESSION_H
#define TAVIK_CORE_CAMERA_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "driver_extensions.h"
#include "frame_stamp.h"
#include "grab_sequence.h"
#include "message_sink.h"
#include "qcam_driver.h"
#include "run_ends.h"

// One open camera, made from the C heap by openCameraSession and released by closeCameraSession.
// Opaque: a front end holds it, or its id, and asks everything through the calls below.
//
// Threads. One call at a time on a session: a front end serialises its calls on one session (the
// plug-in's host does; Python holds a lock per session). Calls on different sessions, and the
// one-call grab (runGrabSequence), may come from different threads at once: every call the core
// makes into the driver, from any session, its stream's thread or a one-call grab, is made under
// one process-wide lock of its own (taken in turn, so that no thread waits behind another for
// long), never held while a front end's allocator, fail, sinks or hooks run. A session's stream
// thread calls only the driver and the C heap, never a host.
//
// Host memory. No call here allocates a host's memory or calls back into a host but the grab
// (grabOnCameraSession, which is runGrabSequence's acquisition and calls the front end's allocator,
// sinks, fail and hook as it does). Every call that hands frames out copies them into memory the
// caller gives, whose size it knows beforehand (cameraSessionImageSize), so that a front end takes
// its host memory first: a host that ends the call from inside its allocator leaves the session,
// its stream and its ring as they were.
struct CameraSession;

enum {
    // Sessions open at once in a process: one a camera, and the list holds qcamListCapacity.
    cameraSessionCapacity = qcamListCapacity,
    // The ring of a background stream: its frames when the start asks none, and the most it takes.
    sessionRingDefaultFrames = 16,
    sessionRingMostFrames = 4096,
    // The longest a session's stream thread waits in one take (out of the driver's lock, which
    // driverStreamTake holds only while it asks) before it looks whether a stop was asked.
    sessionTakeSliceMs = 10,
    // Room for a feature's value as text (TavikDriver_GetFeature), its terminating zero counted.
    sessionFeatureValueBytes = 256
};

// How a session's call ended when it did not do what it was asked: an end of the table (run_ends.h)
// and the text every front end says of it, with its line end, made when it happened (the feature's
// name and the driver's reason in it).
struct SessionFailure {
    RunEnd end;          // runEndCount when the call did what it was asked
    QCam_Err status;     // the driver's status, 0 when the failure is not the driver's
    char text[grabFailureTextBytes];
};

// ---- Open and close -------------------------------------------------------------------------------

// Opens the camera a request chooses, as runGrabSequence does up to its image-size query, and keeps
// it open: the banner, the driver's load (once for the process: a driver found already loaded is
// accepted when frontEnd->acceptLoadedDriver says so or when a session of this process is open),
// the list, the camera chosen by request->choice / cameraPosition / uniqueId with the same texts
// ("No camera N in the list.", "No camera with uniqueId U."), "Camera seems to be in use" for a
// camera that is open, in this process' sessions too, the open, request->settings applied and the
// image size asked. Only those fields and progress are read; frameCount, listOnly and the rest are
// the grabs'. frontEnd's allocator is not asked.
// Non-null: the session, its camera open; outcome->end is grabCameraOpened, with the list,
// openedCamera, openedPosition and allocatedSize (the image size) set. Null: no session, the camera
// closed again where it was opened; outcome (when not null) as runGrabSequence leaves it for a run
// ending at that step, fail called as it does (a session record the C heap could not give is the
// allocation's failure, before the load; cameraSessionCapacity sessions already open answers as a
// camera in use).
CameraSession *openCameraSession(const GrabFrontEnd *frontEnd, const GrabRequest *request, GrabOutcome *outcome);

// Stops a running stream (stopCameraSessionStream), closes the camera, releases the session: its id
// names nothing from then on. The close's failure is reported through sink (null: said nowhere) as
// the grab reports it ("Failed to close camera."), and answered; the session is released either way.
// A null session: 0, nothing done.
QCam_Err closeCameraSession(CameraSession *session, MessageSink sink);

// Closes every session of the process, as closeCameraSession with no sink each: for a front end's
// exit (the plug-in's clear and exit, Python's interpreter exit). Their number.
uint32_t closeEveryCameraSession(void);

// In a child process forked from one with sessions: forgets every session without calling the
// driver or touching their threads and locks (neither is the child's), so that the child's exit
// closes nothing of its parent's cameras, and makes the driver's lock afresh. Their memory is left as
// it is. The number of sessions forgotten: a front end whose child found any trusts the driver no more.
uint32_t abandonEveryCameraSession(void);

// The session whose id this is, or null: closed, abandoned, or never opened in this process. Ids
// count from 1 and are never given twice in a process, so a handle kept past its close stays invalid.
CameraSession *findCameraSession(uint32_t id);
uint32_t cameraSessionId(const CameraSession *session);
uint32_t openCameraSessionCount(void);

// The open camera as the driver listed it, and its image size in bytes (asked at the open, and again
// after settings applied while no stream runs).
const CameraListEntry *cameraSessionCamera(const CameraSession *session);
uint32_t cameraSessionImageSize(const CameraSession *session);

// ---- Grabs on the open camera -----------------------------------------------------------------------

// A grab, series or recording on the session's camera, exactly as runGrabSequence takes them after its
// image-size query: the same request record (the camera's choice and listOnly ignored), the run's one
// block from frontEnd->allocZeroed, the stream-or-one-acquisition rule, afterFrame, grabStatuses,
// frameStamps, handBack, the outcome and the texts of the frames, the stream's end and the frames
// lost, without the open's texts. request->settings, when there are any, are applied first (a
// refusal ends the grab at grabStepSettings, fail called) and the image size asked again. The
// camera stays open: outcome->closeStatus is 0, and a failure (the allocation, the settings, the
// information query) calls fail with the camera still open and the session as it was.
// While the session's background stream runs: false, nothing done, outcome->end grabSessionBusy and
// fail called with runEndStreamRunning's text. True and false otherwise as runGrabSequence.
bool grabOnCameraSession(CameraSession *session, const GrabFrontEnd *frontEnd, const GrabRequest *request,
                         CameraFrame *frames, GrabOutcome *outcome);

// ---- Features ---------------------------------------------------------------------------------------
// Each false with failure set (failure may be null); true with failure->end runEndCount. A driver without
// the function: runEndFeatureNotSupported (runEndSettingsNotSupported for the settings, as a grab's),
// naming the function it lacks. The driver refusing: runEndFeatureFailed (runEndSettingsFailed for the
// settings, with the grab's text), its status, and "NAME: reason" from the driver in the text. Allowed
// while the stream runs.

// One feature's value as text, in the form the settings take, into value (valueSize bytes, terminated
// within; sessionFeatureValueBytes is room for any value the drivers give).
bool getCameraSessionFeature(CameraSession *session, const char *name, char *value, uint32_t valueSize,
                             SessionFailure *failure);

// Sets features, settings as a grab request's (NAME=VALUE pairs separated by spaces), through
// TavikDriver_ApplySettings: the earlier pairs stay set when a later one is refused. With no stream
// running the image size is asked again (a feature that changes the frame's size), its failure
// runEndInfoFailed. Null, empty or only spaces: nothing set, true.
bool setCameraSessionFeatures(CameraSession *session, const char *settings, SessionFailure *failure);

// The camera's features, at most capacity records, *count set to how many the camera has.
bool listCameraSessionFeatures(CameraSession *session, TavikFeature *features, uint32_t capacity, uint32_t *count,
                               SessionFailure *failure);

// Executes a command feature; null name: "TriggerSoftware", the software trigger.
bool executeCameraSessionFeature(CameraSession *session, const char *name, SessionFailure *failure);

// ---- The background stream ---------------------------------------------------------------------------

struct SessionStreamOptions {
    uint32_t ringFrames;           // the ring's frames; 0: sessionRingDefaultFrames
    bool oneAcquisitionPerFrame;   // the thread grabs each frame with QCam_GrabFrame even where the driver
                                   // streams (a time-lapse, or a trigger per frame)
};

// One frame handed out of the ring.
struct SessionFrame {
    CameraFrame frame;   // its record as the driver filled it; pBuffer the caller's memory the pixels
                         // were copied into, bufferSize the image size
    QCam_Err status;     // the frame's own status (StreamFrame::status, or the grab's)
    uint32_t reserved0;
    FrameStamp stamp;    // as the stream gave it (zero but lostBefore off a stream); a taken frame's
                         // lostBefore also counts the frames the ring dropped since the one taken before it
    uint64_t sequence;   // the frame's place among the frames that reached the ring since the start, from 1
};

// What a session's stream has done since its start; all zero for a session that never started one.
struct SessionStreamState {
    bool running;            // its thread takes frames
    bool streamed;           // from the driver's stream; false: one acquisition per frame
    GrabStreamEnd end;       // streamRanToEnd while it runs and after a stop that went well; else why its
                             // thread ended early (a take failed: qerrUnplugged, the camera gone), or the stop failed
    QCam_Err status;         // the status of that end, 0 otherwise
    uint64_t delivered;      // frames that reached the ring
    uint64_t lostByCamera;   // frames the camera sent that no buffer received (the stream's lostBefore summed)
    uint64_t droppedByRing;  // frames the ring dropped, full, to make room for a newer one
    uint64_t failedFrames;   // frames delivered with a status other than 0
    uint32_t inRing;         // frames waiting in the ring now
    uint32_t ringFrames;     // the ring's size
    uint64_t newestSequence; // the newest frame's sequence, 0 before the first
};

// Starts the stream in the background: the ring's ringFrames buffers, and the stream's own
// streamRingBuffers, taken from the C heap; the driver's stream started (or, for a driver without one
// or with oneAcquisitionPerFrame, nothing yet) on the caller's thread, so that its failure is this
// call's; then a thread of the session's own takes the frames into the ring until the stop. A full
// ring drops its oldest frame for the newest, counted in droppedByRing. Takes wait sessionTakeSliceMs
// at a time and a take that finds no frame in time is no end: the stream waits on for a slow camera or
// a trigger. A failed take (the camera gone), a failed queue or a buffer out of turn ends the thread
// early: the ring keeps its frames, SessionStreamState says why.
// False, with nothing started and the session as it was: runEndStreamRunning (one runs already),
// runEndAllocationFailed (the heap or the thread could not be had), runEndStreamFailed (the driver's
// start failed, its status).
bool startCameraSessionStream(CameraSession *session, const SessionStreamOptions *options, SessionFailure *failure);

// Waits, at most timeoutMs, until the ring holds at least count frames (count above the ring's size:
// until it is full), the stream's thread has ended, or no stream runs. The frames in the ring then.
// No busy wait; a front end that must answer Ctrl-C waits in short slices.
uint32_t waitForCameraSessionFrames(CameraSession *session, uint32_t count, uint32_t timeoutMs);

// Takes the oldest frames, at most most of them, in the order they came, out of the ring without
// waiting: frame k's pixels copied to pixels + k x the image size (most x the image size bytes,
// the caller's), its record into records[k]. Their number; 0 with an empty ring or no stream.
uint32_t takeCameraSessionFrames(CameraSession *session, uint32_t most, SessionFrame *records, void *pixels);

// Copies the newest frame of the ring into pixels (the image size in bytes) and record, leaving it
// there, once its sequence is above afterSequence (0: any frame), waiting at most timeoutMs for one.
// The newest stays peekable after it was taken, until the stream is stopped. False when none came in
// time, the stream's thread ended without one, or no stream was started.
bool peekCameraSessionFrame(CameraSession *session, uint64_t afterSequence, uint32_t timeoutMs, SessionFrame *record,
                            void *pixels);

// The stream's state now; zero for a session that never started one.
void cameraSessionStreamState(CameraSession *session, SessionStreamState *state);

// The texts front ends say of a wait that did not get its frames, written once here. A wait of
// timeoutMs that got got of asked frames (runEndTimedOut): "No frame came within T ms." or "G of A
// frames came within T ms.". A stream whose thread ended early (runEndStreamFailed, its status): "The
// camera's stream ended after N frames: REASON." False, failure untouched, for a stream that is
// running or was stopped as asked.
void sessionTimeoutFailure(uint32_t timeoutMs, uint32_t got, uint32_t asked, SessionFailure *failure);
bool sessionStreamEndFailure(const SessionStreamState *state, SessionFailure *failure);

// Stops the stream: its thread ended, the driver's stream stopped, the ring's frames discarded and its
// memory released. The state at the stop into finalState (when not null), its end streamStopFailed for
// a stop the driver refused (the stream ended all the same). False, nothing done, when no stream runs
// (a thread that ended early is stopped all the same: true).
bool stopCameraSessionStream(CameraSession *session, SessionStreamState *finalState);

#endif
