// Every call the core makes into the driver, one at a time across the process' threads.
#ifndef TAVIK_CORE_DRIVER_CALLS_H
#define TAVIK_CORE_DRIVER_CALLS_H

#include <stdint.h>

#include "driver_extensions.h"
#include "qcam_driver.h"

// A driver is not known to be safe with two calls at once: a camera session's stream thread takes
// frames while the caller's thread sets a feature, another session's thread takes its own camera's,
// or a one-call grab lists and opens. So each call below is made under one lock of the process,
// taken in turn (first come, first served), so that a thread that calls again at once (a stream's
// next take) cannot keep another out. The lock is held for the call alone: never while a front
// end's allocator, sinks, fail or hooks run. The one exception is driverExecuteFeature: a command
// (the software trigger) may come while a grab or a take waits for it on another thread, as both
// drivers' contracts have it, and waiting for the lock there would make the trigger wait for the
// very take it ends.
//
// No take from a stream waits for a frame under the lock: driverStreamTake asks the driver for a
// frame already filled (a take of timeout 0, which both drivers answer at once) and, finding none,
// sleeps out of the lock for a millisecond before it asks again, until a frame comes or timeoutMs
// has passed in all; a stream with frames waiting is taken again at once. So one camera's take
// waiting for its next frame keeps no other camera's stream, and no other call, waiting for the
// driver. (driverGrabFrame still holds the lock while the camera makes its one frame: the six
// operations' grab has no form that answers at once.)
QCam_Err driverLoad(void);
QCam_Err driverListCameras(CameraListEntry *list, uint32_t *count);
QCam_Err driverOpenCamera(int32_t cameraId, QCam_Handle *handle);
QCam_Err driverGetInfo(QCam_Handle handle, uint32_t key, uint32_t *value);
QCam_Err driverGrabFrame(QCam_Handle handle, CameraFrame *frame);
QCam_Err driverCloseCamera(QCam_Handle handle);

// The optional functions, found in extensions (findDriverExtensions), which the caller checked are there.
QCam_Err driverApplySettings(const DriverExtensions *extensions, QCam_Handle handle, const char *settings,
                             char *message, uint32_t messageSize);
QCam_Err driverStreamStart(const DriverExtensions *extensions, QCam_Handle handle, void *const *buffers,
                           uint32_t bufferCount, uint32_t bufferSize);
QCam_Err driverStreamQueue(const DriverExtensions *extensions, QCam_Handle handle, void *buffer);
QCam_Err driverStreamTake(const DriverExtensions *extensions, QCam_Handle handle, uint32_t timeoutMs,
                          StreamFrame *taken);
QCam_Err driverStreamStop(const DriverExtensions *extensions, QCam_Handle handle);
QCam_Err driverGetFeature(const DriverExtensions *extensions, QCam_Handle handle, const char *name, char *value,
                          uint32_t valueSize, char *message, uint32_t messageSize);
QCam_Err driverListFeatures(const DriverExtensions *extensions, QCam_Handle handle, TavikFeature *features,
                            uint32_t capacity, uint32_t *count);
QCam_Err driverExecuteFeature(const DriverExtensions *extensions, QCam_Handle handle, const char *name,
                              char *message, uint32_t messageSize);

// In a child process forked while another thread of the parent held the lock or waited for it: the
// lock as never taken, for the child's own calls.
void resetDriverCallsAfterFork(void);

#endif
