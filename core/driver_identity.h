// Which driver a front end runs: the loaded library's file and the name it gives itself.
#ifndef TAVIK_CORE_DRIVER_IDENTITY_H
#define TAVIK_CORE_DRIVER_IDENTITY_H

#include "message_sink.h"
#include "qcam_driver.h"

enum { driverPathSize = 4096 };

// A fixed record, so that a front end can fill it while a camera is open, with no allocation.
struct DriverIdentity {
    char path[driverPathSize];  // the driver library's file; empty when the system cannot say
    const char *name;           // TavikDriver_Name's text; "" when the driver lacks the function
};

// Loads the driver (QCam_LoadDriver; a driver already loaded is fine) and fills identity. A load that
// fails is reported on sink, as the grab reports it, and its status answered, identity left empty;
// 0 otherwise.
QCam_Err loadAndIdentifyDriver(MessageSink sink, DriverIdentity *identity);

// Fills identity for the driver already loaded (after a grab or a list).
void identifyLoadedDriver(DriverIdentity *identity);

#endif
