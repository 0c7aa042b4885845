// Every call the core makes into the driver, under one lock of the process taken in turn.
#include "driver_calls.h"

#include <new>

#ifdef _WIN32
#  ifndef _WIN32_WINNT
#    define _WIN32_WINNT 0x0600  // condition variables: Windows Vista and later
#  endif
#  include <windows.h>
#else
#  include <pthread.h>
#  include <time.h>
#endif

namespace {

// A ticket lock: each caller draws the next number and waits until it is served, so that callers get
// the driver in the order they came. Initialised statically: no call can fail to make it.
struct DriverTurns {
#ifdef _WIN32
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE served = CONDITION_VARIABLE_INIT;
#else
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t served = PTHREAD_COND_INITIALIZER;
#endif
    uint64_t nextTicket = 0;
    uint64_t serving = 0;
};

DriverTurns turns;

void takeTurn() {
#ifdef _WIN32
    AcquireSRWLockExclusive(&turns.lock);
    const uint64_t ticket = turns.nextTicket++;
    while (turns.serving != ticket) {
        SleepConditionVariableSRW(&turns.served, &turns.lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&turns.lock);
#else
    pthread_mutex_lock(&turns.lock);
    const uint64_t ticket = turns.nextTicket++;
    while (turns.serving != ticket) {
        pthread_cond_wait(&turns.served, &turns.lock);
    }
    pthread_mutex_unlock(&turns.lock);
#endif
}

void endTurn() {
#ifdef _WIN32
    AcquireSRWLockExclusive(&turns.lock);
    ++turns.serving;
    WakeAllConditionVariable(&turns.served);
    ReleaseSRWLockExclusive(&turns.lock);
#else
    pthread_mutex_lock(&turns.lock);
    ++turns.serving;
    pthread_cond_broadcast(&turns.served);
    pthread_mutex_unlock(&turns.lock);
#endif
}

struct DriverTurn {
    DriverTurn() { takeTurn(); }
    ~DriverTurn() { endTurn(); }
    DriverTurn(const DriverTurn &) = delete;
    DriverTurn &operator=(const DriverTurn &) = delete;
};

// How long a take waiting for a frame sleeps, out of the lock, before it looks again: well under a
// period of the fastest streams (2.5 ms at 400 frames a second), so that the driver's few buffers
// do not fill meanwhile, and long enough that a stream with nothing coming costs little of a core.
constexpr uint32_t takeLookEveryMs = 1;

uint64_t steadyNowMs() {
#ifdef _WIN32
    return GetTickCount64();
#else
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
#endif
}

void sleepMs(uint32_t milliseconds) {
#ifdef _WIN32
    Sleep(milliseconds);
#else
    timespec wait{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
#endif
}

}  // namespace

QCam_Err driverLoad(void) {
    DriverTurn turn;
    return QCam_LoadDriver();
}

QCam_Err driverListCameras(CameraListEntry *list, uint32_t *count) {
    DriverTurn turn;
    return QCam_ListCameras(list, count);
}

QCam_Err driverOpenCamera(int32_t cameraId, QCam_Handle *handle) {
    DriverTurn turn;
    return QCam_OpenCamera(cameraId, handle);
}

QCam_Err driverGetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    DriverTurn turn;
    return QCam_GetInfo(handle, key, value);
}

QCam_Err driverGrabFrame(QCam_Handle handle, CameraFrame *frame) {
    DriverTurn turn;
    return QCam_GrabFrame(handle, frame);
}

QCam_Err driverCloseCamera(QCam_Handle handle) {
    DriverTurn turn;
    return QCam_CloseCamera(handle);
}

QCam_Err driverApplySettings(const DriverExtensions *extensions, QCam_Handle handle, const char *settings,
                             char *message, uint32_t messageSize) {
    DriverTurn turn;
    return extensions->applySettings(handle, settings, message, messageSize);
}

QCam_Err driverStreamStart(const DriverExtensions *extensions, QCam_Handle handle, void *const *buffers,
                           uint32_t bufferCount, uint32_t bufferSize) {
    DriverTurn turn;
    return extensions->streamStart(handle, buffers, bufferCount, bufferSize);
}

QCam_Err driverStreamQueue(const DriverExtensions *extensions, QCam_Handle handle, void *buffer) {
    DriverTurn turn;
    return extensions->streamQueue(handle, buffer);
}

QCam_Err driverStreamTake(const DriverExtensions *extensions, QCam_Handle handle, uint32_t timeoutMs,
                          StreamFrame *taken) {
    const uint64_t deadline = steadyNowMs() + timeoutMs;
    for (;;) {
        QCam_Err status;
        {
            DriverTurn turn;
            status = extensions->streamTake(handle, 0, taken);
        }
        const uint64_t now = steadyNowMs();
        if (status != qerrLostSync || now >= deadline) {
            return status;
        }
        const uint64_t left = deadline - now;
        sleepMs(left < takeLookEveryMs ? static_cast<uint32_t>(left) : takeLookEveryMs);
    }
}

QCam_Err driverStreamStop(const DriverExtensions *extensions, QCam_Handle handle) {
    DriverTurn turn;
    return extensions->streamStop(handle);
}

QCam_Err driverGetFeature(const DriverExtensions *extensions, QCam_Handle handle, const char *name, char *value,
                          uint32_t valueSize, char *message, uint32_t messageSize) {
    DriverTurn turn;
    return extensions->getFeature(handle, name, value, valueSize, message, messageSize);
}

QCam_Err driverListFeatures(const DriverExtensions *extensions, QCam_Handle handle, TavikFeature *features,
                            uint32_t capacity, uint32_t *count) {
    DriverTurn turn;
    return extensions->listFeatures(handle, features, capacity, count);
}

QCam_Err driverExecuteFeature(const DriverExtensions *extensions, QCam_Handle handle, const char *name,
                              char *message, uint32_t messageSize) {
    return extensions->executeFeature(handle, name, message, messageSize);
}

void resetDriverCallsAfterFork(void) {
    new (&turns) DriverTurns();
}
