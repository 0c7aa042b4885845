// Says which driver was loaded, from the library that provides QCam_LoadDriver.
#include "driver_identity.h"

#include "driver_calls.h"
#include "driver_extensions.h"
#include "status_report.h"

// Loads the driver and fills the caller's identity, blanked first so that a failed load, which is
// reported to the sink, leaves both texts empty; a driver already loaded counts as success and is
// identified all the same.
QCam_Err loadAndIdentifyDriver(MessageSink sink, DriverIdentity *identity) {
    identity->path[0] = '\0';
    identity->name = "";
    QCam_Err status = driverLoad();
    if (status != qerrSuccess && status != qerrDriverAlreadyLoaded) {
        reportCameraStatus(sink, status);
        return status;
    }
    identifyLoadedDriver(identity);
    return qerrSuccess;
}

void identifyLoadedDriver(DriverIdentity *identity) {
    // The result needs no check: on failure the path is left empty.
    driverLibraryPath(identity->path, sizeof identity->path);
    const DriverExtensions *extensions = findDriverExtensions();
    const char *name = extensions->driverName != nullptr ? extensions->driverName() : nullptr;
    // Empty both for a driver without the name function and for one whose function answers null.
    identity->name = name != nullptr ? name : "";
}
