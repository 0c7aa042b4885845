// Every step that can fail, with a spread of driver statuses, in both front ends: the exact text,
// a camera once opened closed exactly once, a buffer once allocated released exactly once by its
// own release, what the caller receives (in the plug-in, the error's identifier too), and in the
// plug-in no host call but printing while the camera is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <string>

#include "console_grab.h"
#include "counting_pixel_memory.h"
#include "pixel_buffer.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

namespace {

enum Step { load, list, open, info, allocation, grab, closing };
const char *const stepNames[] = {"load", "list", "open", "info", "allocation", "grab", "close"};
const QCam_Err statuses[] = {INT32_MIN, -1, 1, 7, 9, 10, 18, 32, 33};

std::string driverMessage(QCam_Err status) {
    switch (status) {
    case 1:
        return "QCam_Err: qerrNotSupported\n";
    case 7:
        return "QCam_Err: qerrDriverAlreadyLoaded\n";
    case 18:
        return "QCam_Err: qerrBufferTooSmall\n";
    case 32:
        return "QCam_Err: qerrRoiTooSmall\n";
    default:
        return "QCam_Err: Unrecognized QCam_Err value - " + std::to_string(status) + "\n";
    }
}

const std::string banner = "tavik_grab\n";
const std::string listing =
    "Found 1 cameras.\nFound camera (0)\n cameraId: 3\n cameraType: 4\n uniqueId: 5\n isOpen: 0\n\n";
const char *const endingMessages[] = {"tavik_grab: Failed to load camera driver.\n",
                                      "tavik_grab: Failed to list available cameras.\n",
                                      "tavik_grab: Failed to open camera.\n",
                                      "tavik_grab: Failed to get camera info.\n",
                                      "tavik_grab: Failed to allocate frame buffer.\n"};
// What a script matches in the plug-in's error, step by step as above.
const char *const endingIdentifiers[] = {"tavik_grab:loadFailed", "tavik_grab:listFailed", "tavik_grab:openFailed",
                                         "tavik_grab:infoFailed", "tavik_grab:allocationFailed"};

std::string consoleReport(bool grabbed) {
    return "tavikmex_grab -\n origFrame.pBuffer: @<pointer>\n origFrame.bufferSize: 12 [bytes]\n" +
           std::string(grabbed ? " origFrame.format: 2\n origFrame.width: 4 [pixels]\n origFrame.height: 3 [pixels]\n"
                                 " origFrame.size: 12 [pixels]\n origFrame.bits: 8 [bits/pixel]\n"
                                 " origFrame.frameNumber: 9\n"
                               : " origFrame.format: 0\n origFrame.width: 0 [pixels]\n origFrame.height: 0 [pixels]\n"
                                 " origFrame.size: 0 [pixels]\n origFrame.bits: 0 [bits/pixel]\n"
                                 " origFrame.frameNumber: 0\n") +
           " origFrame.bayerPattern: 0\n origFrame.errorCode: 0\n origFrame.timeStamp: 0\n\n";
}

// The text before the step's own failure: what was listed, then the driver's message.
std::string expectedLead(Step step, QCam_Err status) {
    std::string text = banner;
    if (step >= open) {
        text += listing;
    }
    if (step != allocation) {
        text += driverMessage(status);
    }
    return text;
}

// A heap for the console that counts what it hands out and what comes back.
int consoleAllocations, consoleReleases, consoleStrayReleases;
void *consoleLiveBlock;
bool consoleHeapRefuses;
void *countingCalloc(size_t count, size_t size) {
    if (consoleHeapRefuses) {
        return nullptr;
    }
    ++consoleAllocations;
    consoleLiveBlock = calloc(count > 0 ? count : 1, size);
    return consoleLiveBlock;
}
void countingFree(void *block) {
    if (block != nullptr && block == consoleLiveBlock) {
        ++consoleReleases;
        consoleLiveBlock = nullptr;
    } else {
        ++consoleStrayReleases;
    }
    free(block);
}

void scriptFault(Step step, QCam_Err status) {
    resetScriptedDriver();
    driverScript.entries[0].cameraId = 3;
    driverScript.entries[0].cameraType = 4;
    driverScript.entries[0].uniqueId = 5;
    driverScript.imageSize = 12;
    bool grabFails = step == grab;
    driverScript.onGrab = [grabFails](CameraFrame *frame) {
        if (grabFails) {
            return;  // a failing driver leaves the record alone
        }
        frame->format = 2;
        frame->width = 4;
        frame->height = 3;
        frame->size = 12;
        frame->bits = 8;
        frame->frameNumber = 9;
        static_cast<unsigned char *>(frame->pBuffer)[11] = 0xC8;
    };
    QCam_Err *target[] = {&driverScript.loadStatus, &driverScript.listStatus, &driverScript.openStatus,
                          &driverScript.infoStatus, nullptr, &driverScript.grabStatus, &driverScript.closeStatus};
    if (target[step] != nullptr) {
        *target[step] = status;
    }
}

size_t closes() {
    return static_cast<size_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), "close"));
}
bool opened() {
    return std::count(driverRecord.calls.begin(), driverRecord.calls.end(), "open") == 1 &&
           driverScript.openStatus == 0;
}

void checkConsole(Step step, QCam_Err status) {
    scriptFault(step, status);
    consoleAllocations = consoleReleases = consoleStrayReleases = 0;
    consoleHeapRefuses = step == allocation;
    const ConsoleHeap heap{countingCalloc, countingFree};
    testing::internal::CaptureStdout();
    int exitStatus = runConsoleGrab(&heap);
    std::string printed = testing::internal::GetCapturedStdout();
    printed = std::regex_replace(printed, std::regex("@0x[0-9a-f]+\n"), "@<pointer>\n");

    std::string expected = expectedLead(step, status);
    int expectedExit;
    if (step <= allocation) {
        expected += endingMessages[step];
        expectedExit = exitGrabEndedByFailure;
    } else {
        expected += step == grab ? "tavik_grab: Failed to grab frame.\n" : "tavik_grab: Failed to close camera.\n";
        expected += consoleReport(step != grab);
        expectedExit = exitGrabOrCloseFailed;
    }
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(exitStatus, expectedExit);
    EXPECT_EQ(closes(), opened() ? 1u : 0u);
    bool allocated = step >= grab;
    EXPECT_EQ(consoleAllocations, allocated ? 1 : 0);
    EXPECT_EQ(consoleReleases, consoleAllocations);
    EXPECT_EQ(consoleStrayReleases, 0);
}

// Any host call but printing while the camera is open could end the call and leave it locked.
int hostCallsWhileOpen;
void watchTheCamera(char event) {
    if (event != 'P' && driverRecord.cameraOpen) {
        ++hostCallsWhileOpen;
    }
}

// The status of a grab or close as the second output gives it: the field's value, found by name.
double infoField(const mxArray *info, const char *name) {
    for (int k = 0; k < standInStructFieldCount(info); ++k) {
        if (std::string(standInStructFieldName(info, k)) == name) {
            return standInScalarValue(standInStructField(info, k));
        }
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

void checkPlugIn(Step step, QCam_Err status, int outputCount) {
    scriptFault(step, status);
    standInUnloadPlugin();
    countPixelMemory();
    pixelMemoryCount.refuseNext = step == allocation;
    hostCallsWhileOpen = 0;
    standInObserveEvents(watchTheCamera);
    int sentinel = 0;
    mxArray *const untouched = reinterpret_cast<mxArray *>(&sentinel);
    mxArray *outputs[2] = {untouched, untouched};
    bool returned = standInCallGateway(mexFunction, outputCount, outputs, 0, nullptr) != 0;
    const StandInRecord &record = *standInLastCall();

    bool accepted = step == load && status == qerrDriverAlreadyLoaded;
    if (accepted) {
        EXPECT_STREQ(record.printed, (banner + "QCamDriver already loaded...\n" + listing).c_str());
    } else if (step <= allocation) {
        EXPECT_STREQ(record.printed, expectedLead(step, status).c_str());
        EXPECT_FALSE(returned);
        EXPECT_STREQ(record.errorText, endingMessages[step]);
        EXPECT_STREQ(record.errorIdentifier, endingIdentifiers[step]);
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
    } else {
        std::string tail = step == grab ? "tavik_grab: Failed to grab frame.\n" : "tavik_grab: Failed to close camera.\n";
        EXPECT_STREQ(record.printed, (expectedLead(step, status) + tail).c_str());
    }
    if (accepted || step > allocation) {
        EXPECT_TRUE(returned);
        EXPECT_EQ(record.raisedError, 0);
        ASSERT_NE(outputs[0], untouched);
        bool grabbed = step != grab;
        EXPECT_EQ(standInMatrixRows(outputs[0]), grabbed ? 4u : 0u);
        EXPECT_EQ(standInMatrixColumns(outputs[0]), grabbed ? 3u : 0u);
        if (grabbed) {
            EXPECT_EQ(static_cast<signed char>(standInMatrixData(outputs[0])[11]), -56);
        }
        standInDestroyMatrix(outputs[0]);
        if (outputCount == 2) {
            ASSERT_NE(outputs[1], untouched);
            EXPECT_EQ(infoField(outputs[1], "grabStatus"), step == grab ? status : 0);
            EXPECT_EQ(infoField(outputs[1], "closeStatus"), step == closing ? status : 0);
            standInDestroyMatrix(outputs[1]);
        } else {
            EXPECT_EQ(outputs[1], untouched);
        }
    }
    standInObserveEvents(nullptr);
    EXPECT_EQ(hostCallsWhileOpen, 0);
    EXPECT_EQ(closes(), opened() ? 1u : 0u);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(pixelMemoryCount.allocations, accepted || step >= grab ? 1 : 0);
    EXPECT_EQ(pixelMemoryCount.releases, pixelMemoryCount.allocations);
    EXPECT_EQ(pixelMemoryCount.strayReleases, 0);
    EXPECT_EQ(record.allocations, 0);
    EXPECT_EQ(record.strayMatrices, 0);
}

// The host runs out of memory at the matrix after each kind of grab: the call ends with the host's
// error, the camera is already closed, and the one buffer held is freed by the unload.
void checkPlugInHostOutOfMemory(Step step, QCam_Err status) {
    scriptFault(step, status);
    standInUnloadPlugin();
    countPixelMemory();
    standInRunOutAfter(0);
    mxArray *outputs[1] = {nullptr};
    bool returned = standInCallGateway(mexFunction, 1, outputs, 0, nullptr) != 0;
    standInRunOutAfter(-1);
    const StandInRecord &record = *standInLastCall();
    EXPECT_FALSE(returned);
    EXPECT_EQ(record.ranOutOfMemory, 1);
    EXPECT_EQ(outputs[0], nullptr);
    EXPECT_EQ(closes(), 1u);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(pixelMemoryCount.live, 1);
    EXPECT_TRUE(standInUnloadPlugin());
    EXPECT_EQ(pixelMemoryCount.live, 0);
    EXPECT_EQ(pixelMemoryCount.releases, 1);
}

TEST(FaultTable, EveryStepEveryStatusBothFrontEnds) {
    for (int step = load; step <= closing; ++step) {
        for (QCam_Err status : statuses) {
            if (step == allocation && status != statuses[0]) {
                continue;  // the allocation has no driver status: one refusal is the case
            }
            SCOPED_TRACE(std::string(stepNames[step]) + " fails with " + std::to_string(status));
            {
                SCOPED_TRACE("console");
                checkConsole(static_cast<Step>(step), status);
            }
            for (int outputCount : {1, 2}) {
                SCOPED_TRACE("plug-in, " + std::to_string(outputCount) + " outputs");
                checkPlugIn(static_cast<Step>(step), status, outputCount);
            }
            if (step >= grab) {
                SCOPED_TRACE("plug-in, the host out of memory at the matrix");
                checkPlugInHostOutOfMemory(static_cast<Step>(step), status);
            }
        }
    }
}

}  // namespace
