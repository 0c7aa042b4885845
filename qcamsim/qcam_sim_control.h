// An entry of the simulated driver only: change its settings while it stays loaded.
#ifndef TAVIK_QCAMSIM_QCAM_SIM_CONTROL_H
#define TAVIK_QCAMSIM_QCAM_SIM_CONTROL_H

#include "qcam_driver.h"

#ifdef __cplusplus
extern "C" {
#endif

// Replaces the settings (as in QCAM_SIM) of the loaded driver; open cameras, their streams, the frame
// number and the time stamp carry on, the failing calls of fail=op:status:calls are counted afresh,
// and every camera's ExposureTime, Gain, AcquisitionFrameRate and TriggerMode go back to their
// defaults. 8 when the driver is not loaded, 3 for a malformed setting (and a line on standard
// error), else 0.
QCAM_EXPORT QCam_Err QCAM_API QCamSim_Configure(const char *settings);

// How many calls of operation ("load", "list", "open", "info", "grab", "close", or the stream's
// "start", "queue", "take", "stop") the driver saw since the library was loaded or last configured,
// failed ones included, as fail=op:status:calls counts them ("grab" counts the frames a stream filled
// too); 0 for any other name. So a test can tell that every open was closed, every stream stopped.
QCAM_EXPORT uint64_t QCAM_API QCamSim_CallCount(const char *operation);

#ifdef __cplusplus
}
#endif

#endif
