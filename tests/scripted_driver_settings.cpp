// The scripted driver's optional TavikDriver_ApplySettings, for the programs that export it to the lookup.
#include <string.h>

#include "driver_extensions.h"
#include "scripted_driver.h"

extern "C" {

// Exported from the test program (ENABLE_EXPORTS), where the core's lookup finds it as a driver's.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ApplySettings(QCam_Handle handle, const char *settings, char *message,
                                                        uint32_t messageSize) {
    driverRecord.calls.push_back("settings");
    driverRecord.handlesPassed.push_back(handle);
    driverRecord.settingsApplied.push_back(settings);
    driverRecord.cameraOpenAtSettings = driverRecord.cameraOpen;
    const std::string &text = driverScript.settingsMessage;
    if (messageSize > 0) {
        memcpy(message, text.c_str(), text.size() + 1 < messageSize ? text.size() + 1 : messageSize);
    }
    return driverScript.settingsStatus;
}

}  // extern "C"
