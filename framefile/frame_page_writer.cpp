// The recording's writer thread: frames queued by the stream's hook, written as pages, their buffers handed back.
#include "frame_page_writer.h"

#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

// One frame waiting for its page: its record (pixels in record.pBuffer, lent), status and stamp.
struct QueuedPage {
    uint32_t index;
    CameraFrame record;
    QCam_Err status;
    FrameStamp stamp;
    int64_t wallTimeMs;  // when it was taken: the page is written a while later
};

// At most the ring's buffers are lent at once, so the queue never fills.
enum { queueCapacity = streamRingBuffers + 1 };

}  // namespace

struct FramePageWriter {
    FrameRecording *recording;
    FrameHandBack *handBack;
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t queued;
    QueuedPage pages[queueCapacity];
    uint32_t first;
    uint32_t count;
    bool stopping;
    bool driverAsked;  // the hook's thread's
    std::atomic<bool> failed;
    std::atomic<uint32_t> written;
};

namespace {

// The held frame (the one before this) written, and its buffer handed back; then this one held.
void writeOne(FramePageWriter *writer, const QueuedPage &page) {
    FrameRecording *recording = writer->recording;
    if (recording->holding) {
        void *heldBuffer = recording->heldRecord.pBuffer;
        writeHeldFrame(recording);
        handBackFrameBuffer(writer->handBack, heldBuffer);
    }
    if (!recordFrameTakenAt(recording, page.index, &page.record, page.status, &page.stamp, true, page.wallTimeMs)) {
        handBackFrameBuffer(writer->handBack, page.record.pBuffer);
    }
    writer->written.store(recording->pagesWritten);
    if (recording->saveFailed) {
        writer->failed.store(true);
    }
}

void *writePages(void *context) {
    FramePageWriter *writer = static_cast<FramePageWriter *>(context);
    for (;;) {
        pthread_mutex_lock(&writer->lock);
        while (writer->count == 0 && !writer->stopping) {
            pthread_cond_wait(&writer->queued, &writer->lock);
        }
        if (writer->count == 0) {
            pthread_mutex_unlock(&writer->lock);
            return nullptr;
        }
        QueuedPage page = writer->pages[writer->first];
        writer->first = (writer->first + 1) % queueCapacity;
        --writer->count;
        pthread_mutex_unlock(&writer->lock);
        writeOne(writer, page);
    }
}

}  // namespace

FramePageWriter *startFramePageWriter(FrameRecording *recording, FrameHandBack *handBack) {
    if (recording == nullptr || handBack == nullptr) {
        return nullptr;
    }
    void *block = calloc(1, sizeof(FramePageWriter));
    if (block == nullptr) {
        return nullptr;
    }
    FramePageWriter *writer = new (block) FramePageWriter{};
    writer->recording = recording;
    writer->handBack = handBack;
    bool lockMade = pthread_mutex_init(&writer->lock, nullptr) == 0;
    bool conditionMade = lockMade && pthread_cond_init(&writer->queued, nullptr) == 0;
    if (!conditionMade || pthread_create(&writer->thread, nullptr, writePages, writer) != 0) {
        if (conditionMade) {
            pthread_cond_destroy(&writer->queued);
        }
        if (lockMade) {
            pthread_mutex_destroy(&writer->lock);
        }
        writer->~FramePageWriter();
        free(block);
        return nullptr;
    }
    return writer;
}

bool queueFramePage(FramePageWriter *writer, const TakenFrame *taken) {
    if (writer->failed.load()) {
        handBackFrameBuffer(writer->handBack, taken->frame->pBuffer);
        return false;
    }
    // The driver is asked who it is here, on the thread that takes the frames, before the writer has
    // anything of the recording's to touch: the writer's thread calls nothing of the driver's.
    if (!writer->driverAsked) {
        writer->driverAsked = true;
        identifyLoadedDriver(&writer->recording->driver);
        writer->recording->driverKnown = true;
    }
    pthread_mutex_lock(&writer->lock);
    bool room = writer->count < queueCapacity;
    if (room) {
        writer->pages[(writer->first + writer->count) % queueCapacity] =
            QueuedPage{taken->index, *taken->frame, taken->status, taken->stamp, frameWallTimeMs()};
        ++writer->count;
        pthread_cond_signal(&writer->queued);
    }
    pthread_mutex_unlock(&writer->lock);
    if (!room) {
        // More lent than the ring holds: a hook that is not the stream's. The frame is not written.
        handBackFrameBuffer(writer->handBack, taken->frame->pBuffer);
        return false;
    }
    return true;
}

uint32_t framePagesWrittenSoFar(const FramePageWriter *writer) {
    return writer->written.load();
}

void stopFramePageWriter(FramePageWriter *writer) {
    if (writer == nullptr) {
        return;
    }
    pthread_mutex_lock(&writer->lock);
    writer->stopping = true;
    pthread_cond_signal(&writer->queued);
    pthread_mutex_unlock(&writer->lock);
    pthread_join(writer->thread, nullptr);
    pthread_cond_destroy(&writer->queued);
    pthread_mutex_destroy(&writer->lock);
    writer->~FramePageWriter();
    free(writer);
}
