// Every step that can fail, with a spread of driver statuses, in both front ends: the exact text,
// a camera once opened closed exactly once, a buffer once allocated released exactly once by its
// own release, what the caller receives (in the plug-in, the error's identifier too), and in the
// plug-in no host call at all while the camera is open, printing included; and in the plug-in the
// host ending the call at each of its allocations in turn, the printing's included.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <regex>
#include <string>

#include "console_grab.h"
#include "console_report.h"
#include "ending_failures.h"
#include "gateway_fixture.h"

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
// The failures that end the grab, in the order of the steps above.
const char *endingMessage(Step step) {
    return endingFailures.at(step).message;
}
const char *endingIdentifier(Step step) {
    return endingFailures.at(step).identifier;
}

std::string consoleReport(bool grabbed) {
    return expectedConsoleReport(grabbed ? ReportedFrame{12, 2, 4, 3, 12, 8, 9, 0, 0, 0} : untouchedFrame(12));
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
        expected += endingMessage(step);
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

struct Fault {
    Step step;
    QCam_Err status;
};

void PrintTo(const Fault &fault, std::ostream *out) {
    *out << stepNames[fault.step] << " fails with " << fault.status;
}

// Every step with every status; the allocation has no driver status, one refusal is its case.
std::vector<Fault> faults(Step first, Step last) {
    std::vector<Fault> all;
    for (int step = first; step <= last; ++step) {
        for (QCam_Err status : statuses) {
            all.push_back(Fault{static_cast<Step>(step), status});
            if (step == allocation) {
                break;
            }
        }
    }
    return all;
}

std::string faultName(const testing::TestParamInfo<Fault> &info) {
    std::string status = info.param.status < 0 ? "Minus" + std::to_string(-static_cast<long long>(info.param.status))
                                               : std::to_string(info.param.status);
    return std::string(stepNames[info.param.step]) + (info.param.step == allocation ? "Refused" : "FailsWith" + status);
}

// Any host call while the camera is open could end the call and leave it locked: Octave's printing
// allocates, and ends the call when the heap is exhausted.
int hostCallsWhileOpen;
void watchTheCamera(char) {
    if (driverRecord.cameraOpen) {
        ++hostCallsWhileOpen;
    }
}

// The field of element index of a struct array, found by name.
double infoField(const mxArray *info, size_t index, const char *name) {
    for (int k = 0; k < standInStructFieldCount(info); ++k) {
        if (std::string(standInStructFieldName(info, k)) == name) {
            return standInScalarValue(standInStructElementField(info, index, k));
        }
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// The plug-in's half of the table, on the gateway suites' fixture: a fresh plug-in for every case,
// and the output slots holding the fixture's sentinel until a call writes them.
class FaultTable : public GatewayFixture, public ::testing::WithParamInterface<Fault> {
protected:
    void checkPlugIn(Step step, QCam_Err status, int outputCount, int frames = 0);
    void checkPlugInHostEndsTheCall(Step step, QCam_Err status, int outputCount, int frames = 0);
};

// frames 0: the call without inputs; else tavikmex_grab('Frames', frames), a series between one open
// and one close in one buffer.
void FaultTable::checkPlugIn(Step step, QCam_Err status, int outputCount, int frames) {
    freshPlugin();
    scriptFault(step, status);
    pixelMemoryCount.refuseNext = step == allocation;
    hostCallsWhileOpen = 0;
    standInObserveEvents(watchTheCamera);
    mxArray *inputs[2] = {standInCreateString("Frames"), standInCreateDouble(frames)};
    bool returned = standInCallGateway(mexFunction, outputCount, outputs, frames > 0 ? 2 : 0,
                                       const_cast<const mxArray **>(inputs)) != 0;
    standInDestroyMatrix(inputs[0]);
    standInDestroyMatrix(inputs[1]);
    const StandInRecord &record = this->record();
    const size_t pages = frames > 0 ? static_cast<size_t>(frames) : 1;

    bool accepted = step == load && status == qerrDriverAlreadyLoaded;
    if (accepted) {
        EXPECT_STREQ(record.printed, (banner + "QCamDriver already loaded...\n" + listing).c_str());
    } else if (step <= allocation) {
        EXPECT_STREQ(record.printed, expectedLead(step, status).c_str());
        EXPECT_FALSE(returned);
        EXPECT_STREQ(record.errorText, endingMessage(step));
        EXPECT_STREQ(record.errorIdentifier, endingIdentifier(step));
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
    } else {
        // Every grab of a series fails and is reported; the close once.
        std::string tail = "tavik_grab: Failed to close camera.\n";
        if (step == grab) {
            tail.clear();
            for (size_t k = 0; k < pages; ++k) {
                tail += (k == 0 ? "" : driverMessage(status)) + "tavik_grab: Failed to grab frame.\n";
            }
        }
        EXPECT_STREQ(record.printed, (expectedLead(step, status) + tail).c_str());
    }
    if (accepted || step > allocation) {
        EXPECT_TRUE(returned);
        EXPECT_EQ(record.raisedError, 0);
        ASSERT_NE(outputs[0], untouched);
        bool grabbed = step != grab;
        EXPECT_EQ(standInMatrixRows(outputs[0]), grabbed ? 4u : 0u);
        EXPECT_EQ(standInMatrixColumns(outputs[0]), grabbed ? 3u : 0u);
        EXPECT_EQ(standInMatrixPages(outputs[0]), pages);
        for (size_t k = 0; grabbed && k < pages; ++k) {
            EXPECT_EQ(static_cast<signed char>(standInMatrixData(outputs[0])[k * 12 + 11]), -56) << "frame " << k + 1;
        }
        if (outputCount == 2) {
            ASSERT_NE(outputs[1], untouched);
            ASSERT_EQ(standInMatrixColumns(outputs[1]), pages);
            for (size_t k = 0; k < pages; ++k) {
                EXPECT_EQ(infoField(outputs[1], k, "grabStatus"), step == grab ? status : 0) << "frame " << k + 1;
                EXPECT_EQ(infoField(outputs[1], k, "closeStatus"), step == closing ? status : 0) << "frame " << k + 1;
            }
        } else {
            EXPECT_EQ(outputs[1], untouched);
        }
    }
    standInObserveEvents(nullptr);
    EXPECT_EQ(hostCallsWhileOpen, 0);
    EXPECT_EQ(closes(), opened() ? 1u : 0u);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(pixelMemoryCount.allocations, accepted || step >= grab ? 1 : 0);
    if (pixelMemoryCount.allocations == 1) {
        EXPECT_EQ(pixelMemoryCount.lastBytes, 12 * pages);
    }
    EXPECT_EQ(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), "grab"),
              accepted || step >= grab ? static_cast<long>(pages) : 0L);
    EXPECT_EQ(pixelMemoryCount.releases, pixelMemoryCount.allocations);
    EXPECT_EQ(pixelMemoryCount.strayReleases, 0);
    EXPECT_EQ(record.allocations, 0);
    EXPECT_EQ(record.strayMatrices, 0);
}

// The host ends the call at each of its allocations in turn (the printing of the grab's texts, the
// matrices, the struct and its values), as Octave and MATLAB do when memory runs out: the camera is
// closed by then, no output is assigned, and the one buffer held is freed by the unload. Every
// allocation of the call that the host let run is one of the cases. frames as for checkPlugIn.
void FaultTable::checkPlugInHostEndsTheCall(Step step, QCam_Err status, int outputCount, int frames) {
    int endedCalls = 0;
    for (int granted = 0;; ++granted) {
        SCOPED_TRACE("the host runs out after " + std::to_string(granted) + " allocations");
        freshPlugin();
        scriptFault(step, status);
        pixelMemoryCount.refuseNext = step == allocation;
        standInRunOutAfter(granted);
        mxArray *inputs[2] = {standInCreateString("Frames"), standInCreateDouble(frames)};
        bool returned = standInCallGateway(mexFunction, outputCount, outputs, frames > 0 ? 2 : 0,
                                           const_cast<const mxArray **>(inputs)) != 0;
        standInDestroyMatrix(inputs[0]);
        standInDestroyMatrix(inputs[1]);
        standInRunOutAfter(-1);
        const StandInRecord &record = this->record();
        EXPECT_EQ(closes(), opened() ? 1u : 0u);
        EXPECT_FALSE(driverRecord.cameraOpen);
        if (!record.ranOutOfMemory) {
            // The host had enough: the call ended as the table above says.
            EXPECT_EQ(endedCalls, record.allocationRequests);
            break;
        }
        ++endedCalls;
        EXPECT_FALSE(returned);
        EXPECT_EQ(record.raisedError, 0);
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
        EXPECT_LE(pixelMemoryCount.live, 1);
        EXPECT_EQ(record.allocations, 0);
        EXPECT_TRUE(standInUnloadPlugin());
        EXPECT_EQ(pixelMemoryCount.live, 0);
        EXPECT_EQ(pixelMemoryCount.releases, pixelMemoryCount.allocations);
        EXPECT_EQ(pixelMemoryCount.strayReleases, 0);
    }
    EXPECT_GE(endedCalls, 1);  // at least the printing
}


TEST_P(FaultTable, Console) {
    checkConsole(GetParam().step, GetParam().status);
}

TEST_P(FaultTable, PlugInOneOutput) {
    checkPlugIn(GetParam().step, GetParam().status, 1);
}

TEST_P(FaultTable, PlugInTwoOutputs) {
    checkPlugIn(GetParam().step, GetParam().status, 2);
}

TEST_P(FaultTable, PlugInSeriesOfThree) {
    checkPlugIn(GetParam().step, GetParam().status, 2, 3);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FaultTable, ::testing::ValuesIn(faults(load, closing)), faultName);

TEST_P(FaultTable, HostEndsOneOutput) {
    checkPlugInHostEndsTheCall(GetParam().step, GetParam().status, 1);
}

TEST_P(FaultTable, HostEndsTwoOutputs) {
    checkPlugInHostEndsTheCall(GetParam().step, GetParam().status, 2);
}

TEST_P(FaultTable, HostEndsSeriesOfThree) {
    checkPlugInHostEndsTheCall(GetParam().step, GetParam().status, 2, 3);
}

}  // namespace
