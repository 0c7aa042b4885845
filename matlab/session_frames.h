// Frames out of a session's ring into the host's matrices ('Peek', 'GetData'), and the stream's state.
#ifndef TAVIK_MATLAB_SESSION_FRAMES_H
#define TAVIK_MATLAB_SESSION_FRAMES_H

#include <stdint.h>

#include "camera_session.h"
#include "mex.h"

// How long 'Peek' and 'GetData' wait for their frames: a take's own wait.
const uint32_t sessionWaitMs = streamTakeTimeoutMs;

// Every host matrix and struct of the call is made before a frame is taken out of the ring, and
// nothing of the host is called after the take: a host that ends the call while it makes them leaves
// the ring as it was. Outputs: the frames (in the default layout or upright), the 1-by-N info struct
// of grab's fields, the stream's state (outputStreamState), each only when asked for.

// 'Peek': the newest frame of the ring, newer than the one the last 'Peek' of this handle returned,
// waiting for it at most sessionWaitMs; it stays in the ring.
void outputNewestFrame(uint64_t handle, CameraSession *session, bool imageLayout, int outputCount,
                       mxArray *outputs[]);

// 'GetData', count: the count oldest frames, in their order, taken out of the ring once it holds them
// all, waiting at most sessionWaitMs. More than the ring holds is refused before any wait.
void outputOldestFrames(CameraSession *session, uint32_t count, bool imageLayout, int outputCount,
                        mxArray *outputs[]);

// The stream's state as a 1-by-1 struct of doubles: running, delivered, lostByCamera, droppedByRing,
// failedFrames, inRing, ringFrames. Made before it is read (prepareStreamState, then
// fillStreamState), so that a stop's state is read once the stop is done.
mxArray *prepareStreamState(void);
void fillStreamState(mxArray *prepared, const SessionStreamState *state);

// First in every call and at the unload: what a call the host ended left of these calls' memory.
void releaseSessionFrameMemory(void);

#endif
