// The simulated camera's features, ExposureTime, Gain and AcquisitionFrameRate, set through TavikDriver_ApplySettings.
#ifndef TAVIK_QCAMSIM_SIM_CAMERA_SETTINGS_H
#define TAVIK_QCAMSIM_SIM_CAMERA_SETTINGS_H

#include <stdint.h>

#include "qcam_driver.h"

// The standard feature names and units: ExposureTime in microseconds, Gain as a factor,
// AcquisitionFrameRate in frames a second (0 until set: a stream's frames then come as fast as taken).
struct SimCameraSettings {
    double exposureTimeUs;
    double gain;
    double acquisitionFrameRate;
};

// The defaults, at which the picture is drawn as it always was: 10000 us at a gain of 1, and no rate.
SimCameraSettings simDefaultCameraSettings(void);

// What the ramp is multiplied by: Gain x ExposureTime / 10000 us.
double simScaleOf(const SimCameraSettings &settings);

// Applies "NAME=VALUE NAME=VALUE ..." in order, as the driver's TavikDriver_ApplySettings does: 0 when
// every pair was set; otherwise the first failure's status with message (messageSize bytes, always
// terminated when messageSize > 0) naming the feature and why, and the pairs before it set. 1
// (qerrNotSupported) for a name other than the three features', 2 (qerrInvalidValue) for a pair that is
// not NAME=VALUE, a value not in decimal (isDecimalSettingNumber) or out of range (ExposureTime 1 to
// 10000000 us, Gain 0 to 100, AcquisitionFrameRate 0.1 to 100000 frames a second).
QCam_Err applySimCameraSettings(const char *text, SimCameraSettings *settings, char *message, uint32_t messageSize);

#endif
