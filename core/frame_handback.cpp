// The hand-back queue of a recording's buffers: a small ring of addresses under a lock, with a wait for the stream.
#include "frame_handback.h"

#include <stdlib.h>

#ifdef _WIN32
#  ifndef _WIN32_WINNT
#    define _WIN32_WINNT 0x0600  // condition variables: Windows Vista and later
#  endif
#  include <windows.h>
#else
#  include <pthread.h>
#endif

// The waiting buffers lie at first, first + 1 and so on for count places, modulo capacity. The
// lock guards first, count and buffers; capacity is set once at creation.
struct FrameHandBack {
#ifdef _WIN32
    SRWLOCK lock;
    CONDITION_VARIABLE handedBack;
#else
    pthread_mutex_t lock;
    pthread_cond_t handedBack;
#endif
    uint32_t capacity;
    uint32_t first;  // the oldest buffer's place
    uint32_t count;
    void *buffers[1];  // capacity of them, the block made to hold them all
};

namespace {

// Not recursive on either platform: a function holding the lock must not call another of the
// queue's public functions.
void lock(FrameHandBack *handBack) {
#ifdef _WIN32
    AcquireSRWLockExclusive(&handBack->lock);
#else
    pthread_mutex_lock(&handBack->lock);
#endif
}

void unlock(FrameHandBack *handBack) {
#ifdef _WIN32
    ReleaseSRWLockExclusive(&handBack->lock);
#else
    pthread_mutex_unlock(&handBack->lock);
#endif
}

// Call with the lock held: it is given up during the sleep and held again on return. Either system
// may wake without a signal, so the caller tests its condition again.
void waitForOne(FrameHandBack *handBack) {
#ifdef _WIN32
    SleepConditionVariableSRW(&handBack->handedBack, &handBack->lock, INFINITE, 0);
#else
    pthread_cond_wait(&handBack->handedBack, &handBack->lock);
#endif
}

void wake(FrameHandBack *handBack) {
#ifdef _WIN32
    WakeConditionVariable(&handBack->handedBack);
#else
    pthread_cond_signal(&handBack->handedBack);
#endif
}

}  // namespace

FrameHandBack *createFrameHandBack(uint32_t capacity) {
    // Capacity 0 would wrap capacity - 1 and later divide by zero in the ring's modulo; the upper
    // bound keeps the block's size within size_t.
    if (capacity == 0 || static_cast<size_t>(capacity) > (SIZE_MAX - sizeof(FrameHandBack)) / sizeof(void *)) {
        return nullptr;
    }
    // The struct already contains one address, so capacity 4 adds three. calloc's zeros make first
    // and count an empty queue.
    FrameHandBack *handBack =
        static_cast<FrameHandBack *>(calloc(1, sizeof(FrameHandBack) + (capacity - 1) * sizeof(void *)));
    if (handBack == nullptr) {
        return nullptr;
    }
#ifdef _WIN32
    InitializeSRWLock(&handBack->lock);
    InitializeConditionVariable(&handBack->handedBack);
#else
    if (pthread_mutex_init(&handBack->lock, nullptr) != 0) {
        free(handBack);
        return nullptr;
    }
    if (pthread_cond_init(&handBack->handedBack, nullptr) != 0) {
        pthread_mutex_destroy(&handBack->lock);
        free(handBack);
        return nullptr;
    }
#endif
    handBack->capacity = capacity;
    return handBack;
}

void handBackFrameBuffer(FrameHandBack *handBack, void *buffer) {
    lock(handBack);
    if (handBack->count < handBack->capacity) {
        // With capacity 4, first 3 and count 2, the new buffer goes to (3 + 2) % 4 = 1.
        handBack->buffers[(handBack->first + handBack->count) % handBack->capacity] = buffer;
        ++handBack->count;
        wake(handBack);
    }
    unlock(handBack);
}

uint32_t takeHandedBackBuffers(FrameHandBack *handBack, void **buffers, uint32_t most, bool wait) {
    lock(handBack);
    // With most 0 no buffer could be taken, so waiting would be pointless. The count is tested
    // under the lock, so a hand-back cannot slip in between test and sleep.
    while (wait && most > 0 && handBack->count == 0) {
        waitForOne(handBack);
    }
    uint32_t taken = 0;
    for (; taken < most && handBack->count > 0; ++taken) {
        buffers[taken] = handBack->buffers[handBack->first];
        handBack->first = (handBack->first + 1) % handBack->capacity;
        --handBack->count;
    }
    unlock(handBack);
    return taken;
}

uint32_t handedBackCount(FrameHandBack *handBack) {
    lock(handBack);
    uint32_t count = handBack->count;
    unlock(handBack);
    return count;
}

// Only the addresses are forgotten; the buffers themselves are not freed.
void clearFrameHandBack(FrameHandBack *handBack) {
    lock(handBack);
    handBack->first = 0;
    handBack->count = 0;
    unlock(handBack);
}

// No thread may still be using or waiting on the queue. Windows needs no destroy calls for its
// lock and condition variable.
void releaseFrameHandBack(FrameHandBack *handBack) {
    if (handBack == nullptr) {
        return;
    }
#ifndef _WIN32
    pthread_cond_destroy(&handBack->handedBack);
    pthread_mutex_destroy(&handBack->lock);
#endif
    free(handBack);
}
