// A series into its own slices and a recording through a ring, taken from the driver's stream at the camera's rate.
#include "stream_frames.h"

#include <stdio.h>
#include <string.h>

#include "driver_calls.h"
#include "status_report.h"

namespace {

// The texts the stream's loop prints, named once for the printing and for the bound of what it prints.
constexpr char grabFailedText[] = "tavik_grab: Failed to grab frame.\n";
constexpr char startFailedText[] = "tavik_grab: Failed to start the camera's stream.\n";
constexpr char timedOutFormat[] =
    "tavik_grab: No frame came from the stream within %u ms: it ended after %u of %u frames.\n";
constexpr char takeFailedFormat[] = "tavik_grab: Failed to take a frame from the stream: it ended after %u of %u frames.\n";
constexpr char queueFailedFormat[] = "tavik_grab: Failed to give the stream a buffer: it ended after %u of %u frames.\n";
constexpr char wrongBufferFormat[] =
    "tavik_grab: The driver handed back a buffer out of turn: the stream ended after %u of %u frames.\n";
constexpr char stopFailedText[] = "tavik_grab: Failed to stop the camera's stream.\n";
constexpr char oneLostFormat[] = "tavik_grab: 1 frame was lost during the %s.\n";
constexpr char lostFormat[] = "tavik_grab: %llu frames were lost during the %s.\n";
constexpr char seriesWord[] = "series";
constexpr char recordingWord[] = "recording";

// The buffers given to the driver and not yet handed back, oldest first: the driver hands them back
// in the order they were queued, so the oldest is the one the next take must hand back.
struct QueuedBuffers {
    void *buffers[streamSeriesInFlight];
    uint32_t first;
    uint32_t count;
};
static_assert(streamRingBuffers <= streamSeriesInFlight, "a ring's buffers fit the queue of a series");

void push(QueuedBuffers *queued, void *buffer) {
    queued->buffers[(queued->first + queued->count) % streamSeriesInFlight] = buffer;
    ++queued->count;
}

void *oldest(const QueuedBuffers *queued) {
    return queued->buffers[queued->first];
}

void pop(QueuedBuffers *queued) {
    queued->first = (queued->first + 1) % streamSeriesInFlight;
    --queued->count;
}

// One stream's state between its operations.
struct StreamLoop {
    const GrabFrontEnd *frontEnd;
    const GrabRequest *request;
    const DriverExtensions *driver;
    QCam_Handle handle;
    CameraFrame *frames;
    unsigned char *block;
    uint32_t imageSize;
    uint32_t frameCount;
    bool ring;            // a recording: the buffers are the ring's, used again
    uint32_t nextSlice;   // a series: the next slice to queue
    QueuedBuffers queued;
    GrabOutcome *outcome;
};

uint32_t takeTimeoutMs(const GrabRequest *request) {
    return request->streamTimeoutMs > 0 ? request->streamTimeoutMs : uint32_t{streamTakeTimeoutMs};
}

// The end of a stream that stopped before its last frame, said once.
void endEarly(StreamLoop *loop, GrabStreamEnd end, QCam_Err status) {
    GrabOutcome *outcome = loop->outcome;
    MessageSink sink = loop->frontEnd->sink;
    outcome->streamEnd = end;
    outcome->streamStatus = status;
    const unsigned taken = static_cast<unsigned>(outcome->framesGrabbed);
    const unsigned asked = static_cast<unsigned>(loop->frameCount);
    switch (end) {
    case streamStartFailed:
        reportCameraStatus(sink, status);
        sink("%s", startFailedText);
        break;
    case streamTimedOut:
        reportCameraStatus(sink, status);
        sink(timedOutFormat, static_cast<unsigned>(takeTimeoutMs(loop->request)), taken, asked);
        break;
    case streamTakeFailed:
        reportCameraStatus(sink, status);
        sink(takeFailedFormat, taken, asked);
        break;
    case streamQueueFailed:
        reportCameraStatus(sink, status);
        sink(queueFailedFormat, taken, asked);
        break;
    case streamWrongBuffer:
        sink(wrongBufferFormat, taken, asked);
        break;
    case streamRanToEnd:
    case streamStopFailed:
        break;
    }
}

bool queueBuffer(StreamLoop *loop, void *buffer) {
    QCam_Err status = driverStreamQueue(loop->driver, loop->handle, buffer);
    if (status != qerrSuccess) {
        endEarly(loop, streamQueueFailed, status);
        return false;
    }
    push(&loop->queued, buffer);
    return true;
}

// The frames still to take beyond those the driver already has a buffer for.
uint32_t framesWithoutBuffer(const StreamLoop *loop) {
    uint32_t left = loop->frameCount - loop->outcome->framesGrabbed;
    return left > loop->queued.count ? left - loop->queued.count : 0;
}

// A recording's buffers handed back by its writer go to the driver again, as many as frames are
// left; with none queued the loop waits for the writer, the camera meanwhile losing what it sends.
bool queueHandedBack(StreamLoop *loop) {
    FrameHandBack *handBack = loop->request->handBack;
    if (handBack == nullptr || loop->request->afterFrame == nullptr) {
        return true;
    }
    void *buffers[streamRingBuffers];
    for (;;) {
        uint32_t wanted = framesWithoutBuffer(loop);
        if (wanted > streamRingBuffers) {
            wanted = streamRingBuffers;
        }
        bool mustWait = loop->queued.count == 0 && wanted > 0;
        uint32_t count = takeHandedBackBuffers(handBack, buffers, wanted, mustWait);
        for (uint32_t k = 0; k < count; ++k) {
            if (!queueBuffer(loop, buffers[k])) {
                return false;
            }
        }
        if (loop->queued.count > 0 || wanted == 0) {
            return true;
        }
    }
}

// After frame k was seen: the next slice of a series, or the ring's buffer again, to the driver.
bool queueNext(StreamLoop *loop, void *seenBuffer, bool lent) {
    if (!loop->ring) {
        if (loop->nextSlice >= loop->frameCount) {
            return true;
        }
        void *slice = loop->block + static_cast<size_t>(loop->nextSlice) * loop->imageSize;
        ++loop->nextSlice;
        return queueBuffer(loop, slice);
    }
    if (lent || framesWithoutBuffer(loop) == 0) {
        return true;
    }
    return queueBuffer(loop, seenBuffer);
}

// A series' frames that its stream never delivered fail with the status that ended it, their
// slices zero (a driver that handed back a buffer out of turn may have written one), their stamps
// zero: the series keeps its frameCount frames. After the stop, when the driver holds no buffer.
void failUntaken(StreamLoop *loop) {
    GrabOutcome *outcome = loop->outcome;
    const GrabRequest *request = loop->request;
    for (uint32_t k = outcome->framesGrabbed; k < loop->frameCount; ++k) {
        CameraFrame *frame = &loop->frames[k];
        void *slice = loop->block + static_cast<size_t>(k) * loop->imageSize;
        memset(slice, 0, loop->imageSize);
        *frame = CameraFrame{};
        frame->pBuffer = slice;
        frame->bufferSize = loop->imageSize;
        if (request->grabStatuses != nullptr) {
            request->grabStatuses[k] = outcome->streamStatus;
        }
        if (request->frameStamps != nullptr) {
            request->frameStamps[k] = FrameStamp{};
        }
        if (outcome->failedGrabs++ == 0) {
            outcome->grabStatus = outcome->streamStatus;
        }
    }
    outcome->framesGrabbed = loop->frameCount;
}

// Takes frame k, checks that its buffer is the one expected and hands it to the hook. False when the
// stream ends here (the hook stopped it, or a take, a queue or the buffer failed).
bool takeOneFrame(StreamLoop *loop, uint32_t k) {
    const GrabRequest *request = loop->request;
    GrabOutcome *outcome = loop->outcome;
    if (loop->ring && !queueHandedBack(loop)) {
        return false;
    }
    StreamFrame taken{};
    QCam_Err status = driverStreamTake(loop->driver, loop->handle, takeTimeoutMs(request), &taken);
    if (status != qerrSuccess) {
        endEarly(loop, status == qerrLostSync ? streamTimedOut : streamTakeFailed, status);
        return false;
    }
    if (loop->queued.count == 0 || taken.frame.pBuffer != oldest(&loop->queued)) {
        endEarly(loop, streamWrongBuffer, qerrDriverFault);
        return false;
    }
    void *buffer = oldest(&loop->queued);
    pop(&loop->queued);

    CameraFrame ringRecord{};
    CameraFrame *frame = loop->ring ? &ringRecord : &loop->frames[k];
    *frame = taken.frame;
    frame->pBuffer = buffer;
    const FrameStamp stamp{taken.frameId, taken.timeStampNs, taken.lostBefore};
    ++outcome->framesGrabbed;
    outcome->lostFrames = taken.lostBefore > UINT64_MAX - outcome->lostFrames ? UINT64_MAX
                                                                              : outcome->lostFrames + taken.lostBefore;
    noteFrameStatus(loop->frontEnd->sink, request, k, taken.status, outcome);
    if (request->frameStamps != nullptr) {
        request->frameStamps[k] = stamp;
    }
    // Only a hook can give a buffer back: without one nothing is lent.
    const bool lent = loop->ring && request->handBack != nullptr && request->afterFrame != nullptr;
    bool goOn = true;
    if (request->afterFrame != nullptr) {
        const TakenFrame seen{k, frame, taken.status, stamp, lent};
        goOn = request->afterFrame(request->afterFrameContext, &seen);
    }
    if (!goOn) {
        outcome->stopped = k + 1 < loop->frameCount;
        return false;
    }
    return queueNext(loop, buffer, lent);
}

size_t printedLength(int length) {
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

bool runTakesStream(const GrabRequest *request, uint32_t frameCount, const DriverExtensions *extensions) {
    return frameCount > 1 && !request->listOnly && !request->oneAcquisitionPerFrame &&
           extensions->streamStart != nullptr;
}

uint32_t framesInRunBuffer(const GrabRequest *request, uint32_t frameCount, bool stream) {
    if (!request->reuseOneFrameBuffer) {
        return frameCount;
    }
    if (!stream) {
        return 1;
    }
    return frameCount < streamRingBuffers ? frameCount : static_cast<uint32_t>(streamRingBuffers);
}

void noteFrameStatus(MessageSink sink, const GrabRequest *request, uint32_t k, QCam_Err status, GrabOutcome *outcome) {
    if (request->grabStatuses != nullptr) {
        request->grabStatuses[k] = status;
    }
    if (reportCameraStatus(sink, status) != 0) {
        sink("%s", grabFailedText);
        if (outcome->failedGrabs++ == 0) {
            outcome->grabStatus = status;
        }
    }
}

void takeStreamFrames(const GrabFrontEnd *frontEnd, const GrabRequest *request, const DriverExtensions *extensions,
                      QCam_Handle handle, CameraFrame *frames, uint32_t imageSize, uint32_t frameCount,
                      GrabOutcome *outcome) {
    StreamLoop loop{};
    loop.frontEnd = frontEnd;
    loop.request = request;
    loop.driver = extensions;
    loop.handle = handle;
    loop.frames = frames;
    loop.block = static_cast<unsigned char *>(frames[0].pBuffer);
    loop.imageSize = imageSize;
    loop.frameCount = frameCount;
    loop.ring = request->reuseOneFrameBuffer;
    loop.outcome = outcome;
    outcome->streamed = true;

    // A series starts with its first slices in flight; a recording with its whole ring.
    const uint32_t atStart = loop.ring ? framesInRunBuffer(request, frameCount, true)
                                       : (frameCount < streamSeriesInFlight ? frameCount
                                                                            : static_cast<uint32_t>(streamSeriesInFlight));
    void *startBuffers[streamSeriesInFlight] = {};
    for (uint32_t k = 0; k < atStart; ++k) {
        startBuffers[k] = loop.block + static_cast<size_t>(k) * imageSize;
    }
    QCam_Err status = driverStreamStart(extensions, handle, startBuffers, atStart, imageSize);
    if (status != qerrSuccess) {
        endEarly(&loop, streamStartFailed, status);
    } else {
        for (uint32_t k = 0; k < atStart; ++k) {
            push(&loop.queued, startBuffers[k]);
        }
        loop.nextSlice = atStart;
        for (uint32_t k = 0; k < frameCount && takeOneFrame(&loop, k); ++k) {
        }
        // Every buffer is the run's again after the stop, whatever the driver answers.
        QCam_Err stopStatus = driverStreamStop(extensions, handle);
        if (reportCameraStatus(frontEnd->sink, stopStatus) != 0) {
            frontEnd->sink("%s", stopFailedText);
            if (outcome->streamEnd == streamRanToEnd) {
                outcome->streamEnd = streamStopFailed;
                outcome->streamStatus = stopStatus;
            }
        }
    }
    const bool endedEarly = outcome->streamEnd != streamRanToEnd && outcome->streamEnd != streamStopFailed;
    if (endedEarly && !loop.ring) {
        failUntaken(&loop);
    }
    if (outcome->lostFrames == 1) {
        frontEnd->sink(oneLostFormat, loop.ring ? recordingWord : seriesWord);
    } else if (outcome->lostFrames > 1) {
        frontEnd->sink(lostFormat, static_cast<unsigned long long>(outcome->lostFrames),
                       loop.ring ? recordingWord : seriesWord);
    }
}

size_t streamTextBytes(GrabTextPart part) {
    const size_t status = longestStatusReport();
    if (part == grabTextsPerFrame) {
        return status + strlen(grabFailedText);
    }
    const unsigned widest = UINT32_MAX;
    size_t takeEnd = printedLength(snprintf(nullptr, 0, timedOutFormat, widest, widest, widest));
    const size_t others[] = {strlen(startFailedText),
                             printedLength(snprintf(nullptr, 0, takeFailedFormat, widest, widest)),
                             printedLength(snprintf(nullptr, 0, queueFailedFormat, widest, widest)),
                             printedLength(snprintf(nullptr, 0, wrongBufferFormat, widest, widest))};
    for (size_t length : others) {
        takeEnd = length > takeEnd ? length : takeEnd;
    }
    size_t lost = printedLength(snprintf(nullptr, 0, lostFormat, static_cast<unsigned long long>(UINT64_MAX),
                                         recordingWord));
    // One end of the stream with its status, the stop's failure with its status, the frames lost.
    return status + takeEnd + status + strlen(stopFailedText) + lost;
}

size_t streamTextCount(GrabTextPart part) {
    if (part == grabTextsPerFrame) {
        return 2;  // the frame's status, its failure
    }
    return 2 + 2 + 1;
}
