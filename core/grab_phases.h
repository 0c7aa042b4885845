// The grab's phases (open, acquire, close), which the one-call grab runs in turn and a camera session reuses.
#ifndef TAVIK_CORE_GRAB_PHASES_H
#define TAVIK_CORE_GRAB_PHASES_H

#include <stddef.h>
#include <stdint.h>

#include "grab_sequence.h"
#include "qcam_driver.h"

// The open: outcome reset, the banner, the load, the list, the chosen camera opened, the request's
// settings applied and its image size asked, with runGrabSequence's texts and ends. True with the
// camera open in *handle, its image size in *imageSize and outcome->end still grabEndedByFailure
// for the caller to set. False: the run ended (listed, no camera, a step failed; fail called where
// runGrabSequence calls it), the camera closed where it was opened.
bool openChosenCamera(const GrabFrontEnd *frontEnd, const GrabRequest *request, GrabOutcome *outcome,
                      QCam_Handle *handle, uint32_t *imageSize);

// The acquisition on an open camera of imageSize bytes a frame: the run's one block, the frames'
// records, the stream or one acquisition per frame, afterFrame. True: the frames are handed back
// (outcome->end grabFrameHandedBack, outcome->buffer the caller's). False: the allocation failed,
// the camera closed first when closeOnFailure (the one-call grab) and left open otherwise (a
// session's), then fail called.
bool acquireFrames(const GrabFrontEnd *frontEnd, const GrabRequest *request, QCam_Handle handle, uint32_t imageSize,
                   CameraFrame *frames, GrabOutcome *outcome, bool closeOnFailure);

// The close, its failure reported through sink as the grab reports it ("Failed to close camera.").
QCam_Err closeOpenedCamera(MessageSink sink, QCam_Handle handle);

// Null, empty or only spaces: settings that set nothing, for which the driver is never asked.
bool hasSettings(const char *settings);

// Applies settings to an open camera (the driver's TavikDriver_ApplySettings, which the caller checked
// is there): 0, or the driver's status with message (messageSize bytes, at least
// grabFailureTextBytes) holding what fail receives for the refusal: "Failed to apply camera
// settings: REASON." with the driver's reason made safe to print, or the step's text when it gave none.
QCam_Err applyCameraSettings(MessageSink sink, QCam_Handle handle, const char *settings, char *message,
                             size_t messageSize);

// Defined with the sessions: whether a camera of this id is open in a session of this process, and
// whether any session is open (a driver found loaded is then this process' own, accepted).
bool cameraOpenInSession(int32_t cameraId);
uint32_t openCameraSessionCount(void);

#endif
