// A driver for tests: answers what the test scripts and records every call made to it.
#ifndef TAVIK_TESTS_SCRIPTED_DRIVER_H
#define TAVIK_TESTS_SCRIPTED_DRIVER_H

#include <functional>
#include <string>
#include <vector>

#include "driver_extensions.h"
#include "qcam_driver.h"

// One frame of the scripted stream: what its take hands back beside the record onGrab fills.
struct ScriptedStreamFrame {
    QCam_Err status;      // the frame's own status (StreamFrame::status)
    uint64_t lostBefore;  // frames "sent" before it that no buffer received; its id counts on past them
};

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
    // The stream, in the programs that link scripted_driver_stream.cpp. The k-th frame taken (from 0)
    // is streamFrames[k] where given, else a good frame with nothing lost; its id is the one after
    // the previous frame's and its lost ones, from firstFrameId; its time stamp 1000 ns a frame id.
    // onGrab fills its record and pixels, as for QCam_GrabFrame.
    QCam_Err streamStartStatus = 0;
    QCam_Err streamStopStatus = 0;
    std::vector<ScriptedStreamFrame> streamFrames;
    uint64_t firstFrameId = 1;
    uint32_t takeFailsFrom = UINT32_MAX;  // this take (from 0) and every one after answer takeStatus
    QCam_Err takeStatus = qerrUnplugged;
    uint32_t queueFailsAt = UINT32_MAX;   // this StreamQueue call (from 0) answers queueStatus
    QCam_Err queueStatus = qerrStreamFault;
    uint32_t outOfTurnAt = UINT32_MAX;    // this take hands back the newest queued buffer, not the oldest
    std::function<void(uint32_t take)> onTake;  // called at the start of each take, before anything is taken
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
    // The stream: the buffers given at the start, queued after it and handed back by the takes, in
    // order; the most buffers the driver held at once; the size the start was given.
    std::vector<const void *> buffersAtStart;
    std::vector<const void *> buffersQueued;
    std::vector<const void *> buffersTaken;
    size_t mostInFlight = 0;
    uint32_t streamBufferSize = 0;
    bool streaming = false;
    std::vector<void *> heldNow;  // the buffers the stream holds, oldest first
    uint32_t takes = 0;
    uint32_t queues = 0;
    bool cameraOpenAtStreamStart = false;
};

extern DriverScript driverScript;
extern DriverRecord driverRecord;

// Fresh script and record for each test.
void resetScriptedDriver();

#endif
