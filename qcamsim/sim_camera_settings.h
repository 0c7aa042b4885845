// The simulated camera's features (ExposureTime, Gain, AcquisitionFrameRate, TriggerMode, TriggerSoftware): set, read back and listed.
#ifndef TAVIK_QCAMSIM_SIM_CAMERA_SETTINGS_H
#define TAVIK_QCAMSIM_SIM_CAMERA_SETTINGS_H

#include <stdint.h>

#include "driver_extensions.h"
#include "qcam_driver.h"

// The standard feature names and units: ExposureTime in microseconds, Gain as a factor,
// AcquisitionFrameRate in frames a second (0 until set: a stream's frames then come as fast as taken),
// TriggerMode Off or On (On: frames come only when TriggerSoftware is executed).
struct SimCameraSettings {
    double exposureTimeUs;
    double gain;
    double acquisitionFrameRate;
    bool triggerModeOn;
};

// The defaults, at which the picture is drawn as it always was: 10000 us at a gain of 1, no rate, no trigger.
SimCameraSettings simDefaultCameraSettings(void);

// What the ramp is multiplied by: Gain x ExposureTime / 10000 us.
double simScaleOf(const SimCameraSettings &settings);

// Applies "NAME=VALUE NAME=VALUE ..." in order, as the driver's TavikDriver_ApplySettings does: 0 when
// every pair was set; otherwise the first failure's status with message (messageSize bytes, always
// terminated when messageSize > 0) naming the feature and why, and the pairs before it set. 1
// (qerrNotSupported) for a name the camera lacks (the message naming its nearest features) and for
// TriggerSoftware, a command, which is executed and never set; 2 (qerrInvalidValue) for a pair that is
// not NAME=VALUE, a number not in decimal (isDecimalSettingNumber) or out of range (ExposureTime 1 to
// 10000000 us, Gain 0 to 100, AcquisitionFrameRate 0.1 to 100000 frames a second), or a TriggerMode
// other than Off or On.
QCam_Err applySimCameraSettings(const char *text, SimCameraSettings *settings, char *message, uint32_t messageSize);

// How many features the camera has, and the one at index (below that count) as TavikDriver_ListFeatures gives it.
uint32_t simFeatureCount(void);
void simDescribeFeature(uint32_t index, TavikFeature *feature);

// One feature's value as TavikDriver_GetFeature reads it: the number in decimal (formatFeatureNumber),
// TriggerMode's Off or On. 0; 2 with the nearest features named for a name the camera lacks; 1 for
// TriggerSoftware, a command; 18 (qerrBufferTooSmall) when the value and its terminator do not fit
// valueSize bytes (value then empty where valueSize allows). message as applySimCameraSettings writes it.
QCam_Err readSimFeature(const SimCameraSettings &settings, const char *name, char *value, uint32_t valueSize,
                        char *message, uint32_t messageSize);

// Whether name is the camera's command, TriggerSoftware: 0; otherwise 2 with the nearest features
// named for a name the camera lacks, 1 for a feature that is not a command. message as above.
QCam_Err checkSimCommand(const char *name, char *message, uint32_t messageSize);

#endif
