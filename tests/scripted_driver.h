// A driver for tests: answers what the test scripts and records every call made to it.
#ifndef TAVIK_TESTS_SCRIPTED_DRIVER_H
#define TAVIK_TESTS_SCRIPTED_DRIVER_H

#include <functional>
#include <string>
#include <vector>

#include "qcam_driver.h"

struct DriverScript {
    QCam_Err loadStatus = 0;
    QCam_Err listStatus = 0;
    QCam_Err openStatus = 0;
    QCam_Err infoStatus = 0;
    QCam_Err grabStatus = 0;
    QCam_Err closeStatus = 0;
    uint32_t cameraCount = 1;                    // written to the count
    std::vector<CameraListEntry> entries{{}};    // written to the list, at most its capacity
    QCam_Handle handle = 77;
    uint32_t imageSize = 12;
    std::function<void(CameraFrame *)> onGrab;   // how the "driver" fills the frame
    std::vector<QCam_Err> grabStatusSeries;      // the k-th grab's status where given, else grabStatus
    // TavikDriver_ApplySettings, in the programs that link scripted_driver_settings.cpp: its status,
    // and the bytes it writes into the message buffer (all of them, terminator or not, within its size).
    QCam_Err settingsStatus = 0;
    std::string settingsMessage;
};

struct DriverRecord {
    std::vector<std::string> calls;   // operation names in call order
    uint32_t listCapacityPassed = 0;
    int32_t openedCameraId = -1;
    std::vector<QCam_Handle> handlesPassed;  // to info, grab and close
    uint32_t infoKey = 0;
    uint32_t bufferSizeAtGrab = 0;
    bool bufferZeroAtGrab = false;
    bool bufferNullAtGrab = false;
    std::vector<const void *> buffersAtGrab;  // pBuffer of each grab, in order
    bool cameraOpen = false;  // opened with success and not closed since (a failed close closes too)
    std::vector<std::string> settingsApplied;  // the text of each TavikDriver_ApplySettings call
    bool cameraOpenAtSettings = false;
};

extern DriverScript driverScript;
extern DriverRecord driverRecord;

// Fresh script and record for each test.
void resetScriptedDriver();

#endif
