// Sends a simulated stream's frames on its camera's clock into the caller's buffers, counting the ones no buffer received.
#include "sim_stream.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

namespace {

const double nanosecondsPerMillisecond = 1e6;
const uint64_t triggerLookNs = 1000000;  // how often a take waiting for a trigger looks for one

bool allocateRing(SimStreamRing *ring, uint32_t capacity) {
    *ring = SimStreamRing{};
    if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(StreamFrame)) {
        return false;
    }
    ring->slots = static_cast<StreamFrame *>(malloc(capacity * sizeof(StreamFrame)));
    ring->capacity = ring->slots != nullptr ? capacity : 0;
    return ring->slots != nullptr;
}

void freeRing(SimStreamRing *ring) {
    free(ring->slots);
    *ring = SimStreamRing{};
}

// The ring's slots moved into a larger block, oldest first.
bool growRing(SimStreamRing *ring, uint32_t capacity) {
    SimStreamRing grown;
    if (!allocateRing(&grown, capacity)) {
        return false;
    }
    for (uint32_t k = 0; k < ring->count; ++k) {
        grown.slots[k] = ring->slots[(ring->head + k) % ring->capacity];
    }
    grown.count = ring->count;
    freeRing(ring);
    *ring = grown;
    return true;
}

void push(SimStreamRing *ring, const StreamFrame &slot) {
    ring->slots[(ring->head + ring->count) % ring->capacity] = slot;
    ++ring->count;
}

StreamFrame pop(SimStreamRing *ring) {
    StreamFrame slot = ring->slots[ring->head];
    ring->head = (ring->head + 1) % ring->capacity;
    --ring->count;
    return slot;
}

// When frame frameId is due on a stream with a rate; UINT64_MAX past what the clock can count. The
// start is added whole, so that a clock read long after boot loses no nanosecond to a double.
uint64_t dueNs(const SimStream &stream, uint64_t frameId) {
    double after = static_cast<double>(frameId) * stream.periodNs;
    if (after >= static_cast<double>(UINT64_MAX - stream.startNs)) {
        return UINT64_MAX;
    }
    return stream.startNs + static_cast<uint64_t>(after);
}

// The last frame due by nowNs (0: none yet), computed and then checked against dueNs so that a frame
// is due exactly when dueNs says, whatever the division rounded.
uint64_t lastDueFrame(const SimStream &stream, uint64_t nowNs) {
    if (nowNs < stream.startNs) {
        return 0;
    }
    double frames = floor(static_cast<double>(nowNs - stream.startNs) / stream.periodNs);
    uint64_t last = frames >= 9007199254740992.0 ? uint64_t{9007199254740992} : static_cast<uint64_t>(frames);
    while (last > 0 && dueNs(stream, last) > nowNs) {
        --last;
    }
    while (dueNs(stream, last + 1) <= nowNs) {
        ++last;
    }
    return last;
}

// Frame frameId into the oldest queued buffer, the frames lost before it counted in its record.
void fill(SimStream *stream, const SimStreamCamera &camera, uint64_t frameId, uint64_t timeStampNs) {
    StreamFrame slot = pop(&stream->queued);
    void *buffer = slot.frame.pBuffer;
    memset(&slot, 0, sizeof slot);
    slot.frame.pBuffer = buffer;
    slot.frame.bufferSize = stream->bufferSize;
    slot.frameId = frameId;
    slot.timeStampNs = timeStampNs;
    slot.lostBefore = stream->lostSinceFilled;
    stream->lostSinceFilled = 0;
    camera.make(camera.context, frameId, &slot);
    push(&stream->filled, slot);
}

// The frames from nextFrameId to lastId that no buffer will receive: counted lost, not sent one by one.
void loseUpTo(SimStream *stream, uint64_t lastId) {
    stream->lostSinceFilled += lastId - stream->nextFrameId + 1;
    stream->nextFrameId = lastId + 1;
}

QCam_Err sleepOutTheTimeout(const SimStreamCamera &camera, uint64_t deadlineNs) {
    camera.sleepUntilNs(camera.context, deadlineNs);
    return qerrLostSync;
}

// A frame for each trigger taken, at nowNs: the next id into the oldest queued buffer, or lost when
// none is queued or the settings drop that id.
void sendTriggeredFrames(SimStream *stream, const SimStreamCamera &camera, uint64_t nowNs) {
    for (uint32_t triggers = camera.takeTriggers(camera.context); triggers > 0; --triggers) {
        const uint64_t frameId = stream->nextFrameId++;
        if (stream->queued.count > 0 && simNextKeptFrame(*camera.config, frameId) == frameId) {
            fill(stream, camera, frameId, nowNs);
        } else {
            ++stream->lostSinceFilled;
        }
    }
}

// A triggered stream's take: its frames come only from triggers, which may come from another thread
// while it waits.
QCam_Err takeTriggered(SimStream *stream, const SimStreamCamera &camera, uint64_t now, uint64_t deadline,
                       StreamFrame *taken) {
    for (;;) {
        sendTriggeredFrames(stream, camera, now);
        if (stream->filled.count > 0) {
            *taken = pop(&stream->filled);
            return qerrSuccess;
        }
        if (now >= deadline) {
            return qerrLostSync;
        }
        camera.sleepUntilNs(camera.context, deadline - now < triggerLookNs ? deadline : now + triggerLookNs);
        now = camera.nowNs(camera.context);
    }
}

}  // namespace

uint64_t simNextKeptFrame(const SimConfig &config, uint64_t frameId) {
    // Each pass moves past one reason to drop; a range is passed at most once, so this ends.
    bool moved = true;
    while (moved) {
        moved = false;
        for (uint32_t range = 0; range < config.dropRangeCount; ++range) {
            if (frameId >= config.dropFirst[range] && frameId <= config.dropLast[range]) {
                if (config.dropLast[range] == UINT64_MAX) {
                    return UINT64_MAX;
                }
                frameId = config.dropLast[range] + 1;
                moved = true;
            }
        }
        if (config.dropEvery != 0 && frameId % config.dropEvery == 0) {
            if (frameId == UINT64_MAX) {
                return UINT64_MAX;
            }
            ++frameId;
            moved = true;
        }
    }
    return frameId;
}

QCam_Err simStreamStart(SimStream *stream, void *const *buffers, uint32_t bufferCount, uint32_t bufferSize,
                        double periodNs, uint64_t delayNs, uint64_t startNs) {
    *stream = SimStream{};
    if (!allocateRing(&stream->queued, bufferCount) || !allocateRing(&stream->filled, bufferCount)) {
        freeRing(&stream->queued);
        freeRing(&stream->filled);
        return qerrOutOfMemory;
    }
    for (uint32_t k = 0; k < bufferCount; ++k) {
        StreamFrame slot{};
        slot.frame.pBuffer = buffers[k];
        push(&stream->queued, slot);
    }
    stream->running = true;
    stream->bufferSize = bufferSize;
    stream->periodNs = periodNs;
    stream->delayNs = delayNs;
    stream->startNs = startNs;
    stream->nextFrameId = 1;
    return qerrSuccess;
}

void simStreamAdvance(SimStream *stream, const SimStreamCamera &camera, uint64_t nowNs) {
    if (stream->triggered) {
        sendTriggeredFrames(stream, camera, nowNs);
        return;
    }
    if (stream->periodNs <= 0) {
        return;
    }
    const uint64_t lastDue = lastDueFrame(*stream, nowNs);
    while (stream->nextFrameId <= lastDue) {
        uint64_t kept = stream->queued.count > 0 ? simNextKeptFrame(*camera.config, stream->nextFrameId) : UINT64_MAX;
        if (kept > lastDue) {
            loseUpTo(stream, lastDue);
            return;
        }
        if (kept > stream->nextFrameId) {
            loseUpTo(stream, kept - 1);
        }
        fill(stream, camera, kept, dueNs(*stream, kept));
        stream->nextFrameId = kept + 1;
    }
}

QCam_Err simStreamQueue(SimStream *stream, const SimStreamCamera &camera, void *buffer) {
    simStreamAdvance(stream, camera, camera.nowNs(camera.context));
    // More buffers than the start gave: both rings grow, as either may have to hold them all.
    uint32_t held = stream->queued.count + stream->filled.count;
    if (held == UINT32_MAX) {
        return qerrOutOfMemory;
    }
    uint32_t capacity = held <= UINT32_MAX / 2 ? held * 2 : UINT32_MAX;
    for (SimStreamRing *ring : {&stream->queued, &stream->filled}) {
        if (ring->capacity <= held && !growRing(ring, capacity)) {
            return qerrOutOfMemory;
        }
    }
    StreamFrame slot{};
    slot.frame.pBuffer = buffer;
    push(&stream->queued, slot);
    return qerrSuccess;
}

QCam_Err simStreamTake(SimStream *stream, const SimStreamCamera &camera, uint32_t timeoutMs, StreamFrame *taken) {
    uint64_t now = camera.nowNs(camera.context);
    const uint64_t deadline = now + static_cast<uint64_t>(timeoutMs * nanosecondsPerMillisecond);
    if (stream->triggered) {
        return takeTriggered(stream, camera, now, deadline, taken);
    }
    if (stream->periodNs <= 0) {
        // As fast as the caller takes: the frame is begun by the first take that finds none and
        // takes delayNs, so that takes shorter than that (a caller looking again and again with a
        // timeout of 0) get it once its time has passed.
        if (stream->filled.count == 0) {
            if (stream->queued.count == 0) {
                return sleepOutTheTimeout(camera, deadline);
            }
            uint64_t kept = simNextKeptFrame(*camera.config, stream->nextFrameId);
            if (kept == UINT64_MAX) {
                return sleepOutTheTimeout(camera, deadline);
            }
            if (!stream->making) {
                stream->making = true;
                stream->makingSinceNs = now;
            }
            const uint64_t readyNs = stream->makingSinceNs + stream->delayNs;
            if (readyNs > deadline) {
                return sleepOutTheTimeout(camera, deadline);
            }
            if (readyNs > now) {
                camera.sleepUntilNs(camera.context, readyNs);
            }
            stream->making = false;
            if (kept > stream->nextFrameId) {
                loseUpTo(stream, kept - 1);
            }
            fill(stream, camera, kept, camera.nowNs(camera.context));
            stream->nextFrameId = kept + 1;
        }
        *taken = pop(&stream->filled);
        return qerrSuccess;
    }
    for (;;) {
        simStreamAdvance(stream, camera, now);
        if (stream->filled.count > 0) {
            *taken = pop(&stream->filled);
            return qerrSuccess;
        }
        // With nothing queued no frame can land; else the next one kept is the one to wait for.
        uint64_t kept = stream->queued.count > 0 ? simNextKeptFrame(*camera.config, stream->nextFrameId) : UINT64_MAX;
        uint64_t due = kept == UINT64_MAX ? UINT64_MAX : dueNs(*stream, kept);
        if (due > deadline) {
            return sleepOutTheTimeout(camera, deadline);
        }
        camera.sleepUntilNs(camera.context, due);
        now = camera.nowNs(camera.context);
    }
}

uint64_t simStreamEnd(SimStream *stream) {
    uint64_t sent = stream->nextFrameId > 0 ? stream->nextFrameId - 1 : 0;
    freeRing(&stream->queued);
    freeRing(&stream->filled);
    *stream = SimStream{};
    return sent;
}
