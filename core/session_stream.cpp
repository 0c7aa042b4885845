// A camera session's background stream: a thread of ours taking the camera's frames into a ring, the oldest taken, the newest peeked.
#include <stdlib.h>
#include <string.h>

#include "driver_calls.h"
#include "grab_phases.h"
#include "run_ends.h"
#include "session_record.h"

#ifdef _WIN32
#  ifndef _WIN32_WINNT
#    define _WIN32_WINNT 0x0600  // condition variables: Windows Vista and later
#  endif
#  include <windows.h>
#  include <process.h>
#else
#  include <errno.h>
#  include <pthread.h>
#  include <time.h>
#endif

namespace {

constexpr char startFailedText[] = "tavik_grab: Failed to start the camera's stream.\n";
constexpr char ringSizeFormat[] = "tavik_grab: A session's ring holds 1 to %u frames.\n";

uint64_t addSaturating(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

uint64_t nowMs() {
#ifdef _WIN32
    return GetTickCount64();
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
#endif
}

}  // namespace

struct SessionStream {
    QCam_Handle handle;
    uint32_t imageSize;
    const DriverExtensions *driver;
    bool streamed;

#ifdef _WIN32
    SRWLOCK lock;
    CONDITION_VARIABLE changed;
    HANDLE thread;
#else
    pthread_mutex_t lock;
    pthread_cond_t changed;  // on the steady clock: a frame came, the thread ended, a stop was asked
    pthread_t thread;
#endif
    bool stopAsked;
    bool threadRunning;

    // The ring: capacity slots of imageSize bytes and their records, the oldest at first. The newest
    // stays in its slot after it was taken until the ring comes round to it again, for peeks.
    unsigned char *slots;
    SessionFrame *records;
    uint32_t capacity;
    uint32_t first;
    uint32_t count;
    uint32_t newest;
    uint64_t carriedLost;  // frames dropped with no frame left in the ring to count them: the next one's
    SessionStreamState state;

    // The driver's own buffers (the stream's streamRingBuffers, or the one a grab fills), queued in
    // order: the driver hands them back oldest first.
    unsigned char *driverBlock;
    uint32_t driverBuffers;
    void *queued[streamRingBuffers];
    uint32_t queuedFirst;
    uint32_t queuedCount;
};

namespace {

void lock(SessionStream *stream) {
#ifdef _WIN32
    AcquireSRWLockExclusive(&stream->lock);
#else
    pthread_mutex_lock(&stream->lock);
#endif
}

void unlock(SessionStream *stream) {
#ifdef _WIN32
    ReleaseSRWLockExclusive(&stream->lock);
#else
    pthread_mutex_unlock(&stream->lock);
#endif
}

void wakeAll(SessionStream *stream) {
#ifdef _WIN32
    WakeAllConditionVariable(&stream->changed);
#else
    pthread_cond_broadcast(&stream->changed);
#endif
}

// Waits, the lock held, until woken or deadlineMs on the steady clock. False once the deadline passed.
bool waitUntil(SessionStream *stream, uint64_t deadlineMs) {
    uint64_t now = nowMs();
    if (now >= deadlineMs) {
        return false;
    }
#ifdef _WIN32
    uint64_t wait = deadlineMs - now;
    SleepConditionVariableSRW(&stream->changed, &stream->lock, static_cast<DWORD>(wait < 0xfffffffeu ? wait : 0xfffffffeu),
                              0);
#else
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    uint64_t wait = deadlineMs - now;
    deadline.tv_sec += static_cast<time_t>(wait / 1000u);
    deadline.tv_nsec += static_cast<long>(wait % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(&stream->changed, &stream->lock, &deadline);
#endif
    return true;
}

uint64_t deadlineAfter(uint32_t timeoutMs) {
    return nowMs() + timeoutMs;
}

bool makeSync(SessionStream *stream) {
#ifdef _WIN32
    InitializeSRWLock(&stream->lock);
    InitializeConditionVariable(&stream->changed);
    return true;
#else
    if (pthread_mutex_init(&stream->lock, nullptr) != 0) {
        return false;
    }
    pthread_condattr_t attributes;
    bool made = pthread_condattr_init(&attributes) == 0;
    if (made) {
        made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
               pthread_cond_init(&stream->changed, &attributes) == 0;
        pthread_condattr_destroy(&attributes);
    }
    if (!made) {
        pthread_mutex_destroy(&stream->lock);
    }
    return made;
#endif
}

void releaseSync(SessionStream *stream) {
#ifndef _WIN32
    pthread_cond_destroy(&stream->changed);
    pthread_mutex_destroy(&stream->lock);
#else
    (void)stream;
#endif
}

void releaseStream(SessionStream *stream) {
    free(stream->slots);
    free(stream->records);
    free(stream->driverBlock);
    free(stream);
}

// A frame into the ring, the lock held: a full ring drops its oldest first, the frames dropped
// counted in the next frame's lostBefore, so that a consumer who sums them counts every frame it missed.
void deliver(SessionStream *stream, const CameraFrame *frame, const void *pixels, QCam_Err status, FrameStamp stamp) {
    SessionStreamState &state = stream->state;
    uint64_t missed = stream->carriedLost;
    stream->carriedLost = 0;
    if (stream->count == stream->capacity) {
        const uint64_t dropped = addSaturating(stream->records[stream->first].stamp.lostBefore, 1);
        stream->first = (stream->first + 1) % stream->capacity;
        --stream->count;
        state.droppedByRing = addSaturating(state.droppedByRing, 1);
        if (stream->count > 0) {
            FrameStamp &next = stream->records[stream->first].stamp;
            next.lostBefore = addSaturating(next.lostBefore, dropped);
        } else {
            missed = addSaturating(missed, dropped);
        }
    }
    const uint32_t slot = (stream->first + stream->count) % stream->capacity;
    memcpy(stream->slots + static_cast<size_t>(slot) * stream->imageSize, pixels, stream->imageSize);
    SessionFrame &record = stream->records[slot];
    record = SessionFrame{};
    record.frame = *frame;
    record.frame.pBuffer = nullptr;
    record.status = status;
    record.stamp = stamp;
    record.stamp.lostBefore = addSaturating(stamp.lostBefore, missed);
    record.sequence = ++state.newestSequence;
    stream->newest = slot;
    ++stream->count;
    state.delivered = addSaturating(state.delivered, 1);
    state.lostByCamera = addSaturating(state.lostByCamera, stamp.lostBefore);
    if (status != qerrSuccess) {
        state.failedFrames = addSaturating(state.failedFrames, 1);
    }
    wakeAll(stream);
}

bool stopAsked(SessionStream *stream) {
    lock(stream);
    bool asked = stream->stopAsked;
    unlock(stream);
    return asked;
}

// The thread's early end, said in the state for the caller.
void endEarly(SessionStream *stream, GrabStreamEnd end, QCam_Err status) {
    lock(stream);
    stream->state.end = end;
    stream->state.status = status;
    unlock(stream);
}

// Takes from the driver's stream until the stop: a take waits one slice at a time (out of the
// driver's lock), so that a stop is seen within a slice, and a take that found no frame in time is
// taken again.
void takeFromStream(SessionStream *stream) {
    while (!stopAsked(stream)) {
        StreamFrame taken{};
        QCam_Err status = driverStreamTake(stream->driver, stream->handle, sessionTakeSliceMs, &taken);
        if (status == qerrLostSync) {
            continue;
        }
        if (status != qerrSuccess) {
            endEarly(stream, streamTakeFailed, status);
            return;
        }
        void *buffer = stream->queuedCount > 0 ? stream->queued[stream->queuedFirst] : nullptr;
        if (buffer == nullptr || taken.frame.pBuffer != buffer) {
            endEarly(stream, streamWrongBuffer, qerrDriverFault);
            return;
        }
        stream->queuedFirst = (stream->queuedFirst + 1) % streamRingBuffers;
        --stream->queuedCount;
        const FrameStamp stamp{taken.frameId, taken.timeStampNs, taken.lostBefore};
        lock(stream);
        deliver(stream, &taken.frame, buffer, taken.status, stamp);
        unlock(stream);
        status = driverStreamQueue(stream->driver, stream->handle, buffer);
        if (status != qerrSuccess) {
            endEarly(stream, streamQueueFailed, status);
            return;
        }
        stream->queued[(stream->queuedFirst + stream->queuedCount) % streamRingBuffers] = buffer;
        ++stream->queuedCount;
    }
}

// A driver without a stream, or one acquisition per frame asked: each frame grabbed into the one
// buffer, from zero pixels and a record the driver has not filled. A camera gone ends it; another
// failed grab is a frame with its status, the next grab a slice later, so that a driver failing at
// once is not asked again and again without pause.
void grabOneByOne(SessionStream *stream) {
    while (!stopAsked(stream)) {
        memset(stream->driverBlock, 0, stream->imageSize);
        CameraFrame frame{};
        frame.pBuffer = stream->driverBlock;
        frame.bufferSize = stream->imageSize;
        QCam_Err status = driverGrabFrame(stream->handle, &frame);
        if (status == qerrUnplugged) {
            endEarly(stream, streamTakeFailed, status);
            return;
        }
        lock(stream);
        deliver(stream, &frame, stream->driverBlock, status, FrameStamp{});
        if (status != qerrSuccess) {
            const uint64_t deadline = deadlineAfter(sessionTakeSliceMs);
            while (!stream->stopAsked && waitUntil(stream, deadline)) {
            }
        }
        unlock(stream);
    }
}

void runStream(SessionStream *stream) {
    if (stream->streamed) {
        takeFromStream(stream);
    } else {
        grabOneByOne(stream);
    }
    lock(stream);
    stream->threadRunning = false;
    stream->state.running = false;
    wakeAll(stream);
    unlock(stream);
}

#ifdef _WIN32
unsigned __stdcall streamThread(void *context) {
    runStream(static_cast<SessionStream *>(context));
    return 0;
}
#else
void *streamThread(void *context) {
    runStream(static_cast<SessionStream *>(context));
    return nullptr;
}
#endif

bool startThread(SessionStream *stream) {
#ifdef _WIN32
    uintptr_t thread = _beginthreadex(nullptr, 0, streamThread, stream, 0, nullptr);
    stream->thread = reinterpret_cast<HANDLE>(thread);
    return thread != 0;
#else
    return pthread_create(&stream->thread, nullptr, streamThread, stream) == 0;
#endif
}

void joinThread(SessionStream *stream) {
#ifdef _WIN32
    WaitForSingleObject(stream->thread, INFINITE);
    CloseHandle(stream->thread);
#else
    pthread_join(stream->thread, nullptr);
#endif
}

// Frame records handed out point at the caller's copy of their pixels.
void copyOut(const SessionStream *stream, uint32_t slot, SessionFrame *record, unsigned char *pixels) {
    memcpy(pixels, stream->slots + static_cast<size_t>(slot) * stream->imageSize, stream->imageSize);
    *record = stream->records[slot];
    record->frame.pBuffer = pixels;
    record->frame.bufferSize = stream->imageSize;
}

}  // namespace

bool startCameraSessionStream(CameraSession *session, const SessionStreamOptions *options, SessionFailure *failure) {
    setSessionFailure(failure, runEndCount, qerrSuccess, "%s", "");
    if (session->stream != nullptr) {
        setSessionFailure(failure, runEndStreamRunning, qerrSuccess, "%s", runEndRow(runEndStreamRunning)->text);
        return false;
    }
    const SessionStreamOptions defaults{};
    if (options == nullptr) {
        options = &defaults;
    }
    const uint32_t capacity = options->ringFrames == 0 ? uint32_t{sessionRingDefaultFrames} : options->ringFrames;
    if (capacity > sessionRingMostFrames) {
        setSessionFailure(failure, runEndBadArgument, qerrSuccess, ringSizeFormat, unsigned{sessionRingMostFrames});
        return false;
    }
    const DriverExtensions *extensions = findDriverExtensions();
    const bool streamed = !options->oneAcquisitionPerFrame && extensions->streamStart != nullptr;
    const uint32_t driverBuffers = streamed ? uint32_t{streamRingBuffers} : 1;
    const size_t imageSize = session->imageSize;
    // Every slot and buffer at least a byte, so that a camera that says 0 still gets distinct buffers.
    const size_t slotBytes = imageSize > 0 ? imageSize : 1;
    const bool fits = slotBytes <= SIZE_MAX / sessionRingMostFrames;

    SessionStream *stream = static_cast<SessionStream *>(calloc(1, sizeof(SessionStream)));
    if (stream != nullptr && fits) {
        stream->slots = static_cast<unsigned char *>(calloc(capacity, slotBytes));
        stream->records = static_cast<SessionFrame *>(calloc(capacity, sizeof(SessionFrame)));
        stream->driverBlock = static_cast<unsigned char *>(calloc(driverBuffers, slotBytes));
    }
    if (stream == nullptr || stream->slots == nullptr || stream->records == nullptr || stream->driverBlock == nullptr ||
        !makeSync(stream)) {
        if (stream != nullptr) {
            releaseStream(stream);
        }
        setSessionFailure(failure, runEndAllocationFailed, qerrSuccess, "%s", grabFailureMessage(grabStepAllocation));
        return false;
    }
    stream->handle = session->handle;
    stream->imageSize = session->imageSize;
    stream->driver = extensions;
    stream->streamed = streamed;
    stream->capacity = capacity;
    stream->driverBuffers = driverBuffers;
    stream->state.running = true;
    stream->state.streamed = streamed;
    stream->state.ringFrames = capacity;

    if (streamed) {
        for (uint32_t k = 0; k < driverBuffers; ++k) {
            stream->queued[k] = stream->driverBlock + static_cast<size_t>(k) * slotBytes;
        }
        QCam_Err status = driverStreamStart(extensions, session->handle, stream->queued, driverBuffers, session->imageSize);
        if (status != qerrSuccess) {
            releaseSync(stream);
            releaseStream(stream);
            setSessionFailure(failure, runEndStreamFailed, status, "%s", startFailedText);
            return false;
        }
        stream->queuedCount = driverBuffers;
    }
    stream->threadRunning = true;
    if (!startThread(stream)) {
        if (streamed) {
            driverStreamStop(extensions, session->handle);
        }
        releaseSync(stream);
        releaseStream(stream);
        setSessionFailure(failure, runEndAllocationFailed, qerrSuccess, "%s", grabFailureMessage(grabStepAllocation));
        return false;
    }
    session->stream = stream;
    return true;
}

uint32_t waitForCameraSessionFrames(CameraSession *session, uint32_t count, uint32_t timeoutMs) {
    SessionStream *stream = session->stream;
    if (stream == nullptr) {
        return 0;
    }
    const uint32_t wanted = count < stream->capacity ? count : stream->capacity;
    const uint64_t deadline = deadlineAfter(timeoutMs);
    lock(stream);
    while (stream->count < wanted && stream->threadRunning && waitUntil(stream, deadline)) {
    }
    uint32_t inRing = stream->count;
    unlock(stream);
    return inRing;
}

uint32_t takeCameraSessionFrames(CameraSession *session, uint32_t most, SessionFrame *records, void *pixels) {
    SessionStream *stream = session->stream;
    if (stream == nullptr) {
        return 0;
    }
    lock(stream);
    const uint32_t taken = most < stream->count ? most : stream->count;
    for (uint32_t k = 0; k < taken; ++k) {
        copyOut(stream, stream->first, &records[k],
                static_cast<unsigned char *>(pixels) + static_cast<size_t>(k) * stream->imageSize);
        stream->first = (stream->first + 1) % stream->capacity;
        --stream->count;
    }
    unlock(stream);
    return taken;
}

bool peekCameraSessionFrame(CameraSession *session, uint64_t afterSequence, uint32_t timeoutMs, SessionFrame *record,
                            void *pixels) {
    SessionStream *stream = session->stream;
    if (stream == nullptr) {
        return false;
    }
    const uint64_t deadline = deadlineAfter(timeoutMs);
    lock(stream);
    bool fresh = stream->state.newestSequence > afterSequence;
    while (!fresh && stream->threadRunning && waitUntil(stream, deadline)) {
        fresh = stream->state.newestSequence > afterSequence;
    }
    if (fresh) {
        copyOut(stream, stream->newest, record, static_cast<unsigned char *>(pixels));
    }
    unlock(stream);
    return fresh;
}

void cameraSessionStreamState(CameraSession *session, SessionStreamState *state) {
    SessionStream *stream = session->stream;
    if (stream == nullptr) {
        *state = session->stopped;
        return;
    }
    lock(stream);
    *state = stream->state;
    state->inRing = stream->count;
    unlock(stream);
}

bool stopCameraSessionStream(CameraSession *session, SessionStreamState *finalState) {
    SessionStream *stream = session->stream;
    if (stream == nullptr) {
        if (finalState != nullptr) {
            *finalState = session->stopped;
        }
        return false;
    }
    lock(stream);
    stream->stopAsked = true;
    wakeAll(stream);
    unlock(stream);
    joinThread(stream);
    // Every buffer is ours again after the stop, whatever the driver answers.
    SessionStreamState state = stream->state;
    if (stream->streamed) {
        QCam_Err status = driverStreamStop(stream->driver, stream->handle);
        if (status != qerrSuccess && state.end == streamRanToEnd) {
            state.end = streamStopFailed;
            state.status = status;
        }
    }
    state.running = false;
    state.inRing = 0;
    releaseSync(stream);
    releaseStream(stream);
    session->stream = nullptr;
    session->stopped = state;
    if (finalState != nullptr) {
        *finalState = state;
    }
    return true;
}
