// The simulated camera's continuous acquisition: which frames it sends when, the buffers they land in, the ones lost.
#ifndef TAVIK_QCAMSIM_SIM_STREAM_H
#define TAVIK_QCAMSIM_SIM_STREAM_H

#include <stdint.h>

#include "driver_extensions.h"
#include "qcam_driver.h"
#include "sim_config.h"

// Buffers in the order they came, each with the record of the frame it holds once filled.
struct SimStreamRing {
    StreamFrame *slots;
    uint32_t capacity;
    uint32_t head;
    uint32_t count;
};

// Nothing runs on its own: the frames due since the last call are sent when the caller next queues
// or takes, in order, so that a caller away for a while finds what a camera's stream would have left.
struct SimStream {
    bool running;
    bool gone;             // a take answered qerrUnplugged: the camera is no longer there
    uint32_t bufferSize;
    // With a rate, frame k is due periodNs x k after the start whether or not a buffer waits for it;
    // without one (0), a take that finds nothing filled begins the next frame, ready delayNs later.
    double periodNs;
    uint64_t delayNs;
    bool making;             // without a rate: a take began the next frame at makingSinceNs
    uint64_t makingSinceNs;
    // TriggerMode=On at the start: a frame for each software trigger, whatever the rate, sent into the
    // oldest queued buffer when the caller next queues or takes (lost, with no buffer queued).
    bool triggered;
    uint64_t startNs;
    uint64_t nextFrameId;  // the id the camera's next frame gets; ids start at 1
    uint64_t lostSinceFilled;
    SimStreamRing queued;  // empty, oldest first
    SimStreamRing filled;  // filled, oldest first
};

// What the stream asks of the camera behind it: its drops, its pictures and its clock.
struct SimStreamCamera {
    const SimConfig *config;
    // Draws frame frameId into slot->frame's buffer, writing the record and slot->status as a grab would.
    void (*make)(void *context, uint64_t frameId, StreamFrame *slot);
    uint64_t (*nowNs)(void *context);
    void (*sleepUntilNs)(void *context, uint64_t ns);
    // The software triggers executed since the last call, which this call takes (counted on any
    // thread: a take waiting for them looks again every millisecond).
    uint32_t (*takeTriggers)(void *context);
    void *context;
};

// The first frame id from frameId on that the settings' drop does not drop (ids past the last range
// and not a multiple of every); UINT64_MAX when none is left.
uint64_t simNextKeptFrame(const SimConfig &config, uint64_t frameId);

// Starts stream (not running) with the bufferCount buffers queued in order. 0, or qerrOutOfMemory with
// nothing started when the rings cannot be allocated.
QCam_Err simStreamStart(SimStream *stream, void *const *buffers, uint32_t bufferCount, uint32_t bufferSize,
                        double periodNs, uint64_t delayNs, uint64_t startNs);

// Sends the frames due by nowNs (a triggered stream's: one for each trigger taken): each into the
// oldest queued buffer, or lost when none is queued or the settings drop it.
void simStreamAdvance(SimStream *stream, const SimStreamCamera &camera, uint64_t nowNs);

// Queues buffer after sending the frames due before it came. 0, or qerrOutOfMemory when the driver
// already holds as many buffers as its rings have room for and they cannot grow.
QCam_Err simStreamQueue(SimStream *stream, const SimStreamCamera &camera, void *buffer);

// Hands back the oldest filled buffer, sleeping on the camera's clock until a frame is due (for a
// triggered stream, until a trigger comes) or the timeout: 0 with taken filled, or qerrLostSync when
// none came in time.
QCam_Err simStreamTake(SimStream *stream, const SimStreamCamera &camera, uint32_t timeoutMs, StreamFrame *taken);

// Ends the stream, every buffer the caller's again. Answers the frames the camera sent, lost ones included.
uint64_t simStreamEnd(SimStream *stream);

#endif
