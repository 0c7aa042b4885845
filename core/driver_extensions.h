// The optional functions a driver may add beside the vendor's six operations, and their lookup.
#ifndef TAVIK_CORE_DRIVER_EXTENSIONS_H
#define TAVIK_CORE_DRIVER_EXTENSIONS_H

#include <stddef.h>
#include <stdint.h>

#include "qcam_driver.h"

// The vendor's library has none of these, and a driver with only the six operations behaves exactly as
// before. Their names carry no QCam_ prefix, so that no library is ever taken for having them because
// of a name of the vendor's. The lookup binds them in the library that provides QCam_LoadDriver.

// Applies features to an open camera, in the order given. settings is one text of NAME=VALUE pairs
// separated by spaces (the form Aravis reads with arv_device_set_features_from_string); names are the
// camera's own feature names. Answers a driver status: 0 when every feature was set; otherwise the
// first failure's status, with message (messageSize bytes, always terminated) naming the feature that
// failed and the driver's reason. Features before the failed one stay set.
#define TAVIK_DRIVER_APPLY_SETTINGS_NAME "TavikDriver_ApplySettings"
typedef QCam_Err(QCAM_API *TavikDriverApplySettings)(QCam_Handle handle, const char *settings, char *message,
                                                     uint32_t messageSize);

// Names the driver in a short text, such as its kind and version ("tavik_grab simulated camera driver
// 1.0.0"); the text lives as long as the library and may be read before QCam_LoadDriver.
#define TAVIK_DRIVER_NAME_NAME "TavikDriver_Name"
typedef const char *(QCAM_API *TavikDriverName)(void);

// What the loaded driver provides. A null member: the driver lacks that function.
struct DriverExtensions {
    TavikDriverApplySettings applySettings;
    TavikDriverName driverName;
};

// The loaded driver's optional functions, looked up on the first call and remembered: call it after
// QCam_LoadDriver. Never null; allocates nothing of ours and cannot fail.
const DriverExtensions *findDriverExtensions(void);

// The file the driver was loaded from (dladdr; GetModuleFileName on Windows), terminated within size
// bytes. False, with path empty, when the system cannot say or the path does not fit.
bool driverLibraryPath(char *path, size_t size);

#endif
