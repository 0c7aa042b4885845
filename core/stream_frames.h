// The frames of a series or a recording taken from the driver's stream, and the per-frame rule both paths share.
#ifndef TAVIK_CORE_STREAM_FRAMES_H
#define TAVIK_CORE_STREAM_FRAMES_H

#include <stddef.h>
#include <stdint.h>

#include "driver_extensions.h"
#include "grab_sequence.h"

// Whether the run takes its frames from the stream: more than one frame, the driver has the stream's
// functions, and the request did not ask one acquisition per frame.
bool runTakesStream(const GrabRequest *request, uint32_t frameCount, const DriverExtensions *extensions);

// The frames the run's one block holds: frameCount for a series, one for a recording of one
// acquisition per frame, the ring's for a recording on the stream.
uint32_t framesInRunBuffer(const GrabRequest *request, uint32_t frameCount, bool stream);

// Frame k's status, as both paths keep it: in grabStatuses, and when it failed, printed with
// "Failed to grab frame." and counted (the first failure's status kept in the outcome).
void noteFrameStatus(MessageSink sink, const GrabRequest *request, uint32_t k, QCam_Err status, GrabOutcome *outcome);

// The camera open, its settings applied, its image size known and the block allocated (frames[0]
// already pointing at it): starts the stream, takes the frames, each handed to afterFrame, and
// stops it; the camera is left open for the caller to close. Allocates nothing; every driver
// status is reported through the sink, and the stream's end is said once (its text, the frames lost).
void takeStreamFrames(const GrabFrontEnd *frontEnd, const GrabRequest *request, const DriverExtensions *extensions,
                      QCam_Handle handle, CameraFrame *frames, uint32_t imageSize, uint32_t frameCount,
                      GrabOutcome *outcome);

// The most the stream's loop and the per-frame rule print, in bytes and in texts, as
// grabSequenceTextBytes and grabSequenceTextCount count them.
size_t streamTextBytes(GrabTextPart part);
size_t streamTextCount(GrabTextPart part);

#endif
