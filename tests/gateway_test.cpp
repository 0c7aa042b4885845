// The plug-in's gateway in the stand-in host: order of host calls, one release of every buffer,
// the matrix handed back, and nothing left behind when the plug-in's or the host's error ends the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "counting_pixel_memory.h"
#include "grab_errors.h"
#include "large_pages.h"
#include "pixel_buffer.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

namespace {

// The host's events without the prints, which tests compare as text.
std::string hostCalls() {
    std::string calls;
    for (const char *event = standInLastCall()->events; *event; ++event) {
        if (*event != 'P') {
            calls += *event;
        }
    }
    return calls;
}

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        driverScript.loadStatus = 7;  // the already-loaded path a long session takes
        standInUnloadPlugin();        // each test starts with a plug-in that remembers nothing
        countPixelMemory();
    }
    void TearDown() override { destroyOutputs(); }
    void destroyOutputs() {
        for (mxArray *&output : outputs) {
            standInDestroyMatrix(output == untouched ? nullptr : output);
            output = untouched;
        }
    }

    // Frames of width x height x bytes, bytes 0, 1, 2, ... as the driver writes them.
    void driverWrites(int32_t width, int32_t height, uint16_t bits, uint32_t imageSize) {
        driverScript.imageSize = imageSize;
        driverScript.onGrab = [width, height, bits](CameraFrame *frame) {
            frame->width = width;
            frame->height = height;
            frame->bits = bits;
            unsigned char *bytes = static_cast<unsigned char *>(frame->pBuffer);
            for (uint32_t k = 0; k < frame->bufferSize; ++k) {
                bytes[k] = static_cast<unsigned char>(k);
            }
        };
    }

    bool call(int outputCount = 1) { return standInCallGateway(mexFunction, outputCount, outputs, 0, nullptr) != 0; }
    const StandInRecord &record() { return *standInLastCall(); }
    // One pixel buffer, released once by the call itself, and nothing of the host's left over.
    void expectBufferReleasedOnce() {
        EXPECT_EQ(pixelMemoryCount.allocations, 1);
        EXPECT_EQ(pixelMemoryCount.releases, 1);
        EXPECT_EQ(pixelMemoryCount.strayReleases, 0);
        EXPECT_EQ(pixelMemoryCount.live, 0);
        expectNothingOfTheHostLeft();
    }
    void expectNothingOfTheHostLeft() {
        EXPECT_EQ(record().allocations, 0);
        EXPECT_EQ(record().invalidReleases, 0);
        EXPECT_EQ(record().strayMatrices, 0);
    }

    void hostRunsOutAtEachAllocation(int outputCount);

    mxArray *const untouched = reinterpret_cast<mxArray *>(&sentinel);
    int sentinel = 0;
    mxArray *outputs[2] = {untouched, untouched};
};

// The second output as a script reads it: its field names in order, each a double scalar.
const char *const infoFields[] = {"bufferSize", "format",    "width",    "height",     "size",
                                  "bits",       "frameNumber", "bayerPattern", "errorCode", "timeStamp",
                                  "cameraId",   "uniqueId",  "grabStatus", "closeStatus"};
enum { infoFieldCount = sizeof infoFields / sizeof infoFields[0] };

void expectInfo(const mxArray *info, const double (&expected)[infoFieldCount]) {
    ASSERT_EQ(standInMatrixClass(info), mxSTRUCT_CLASS);
    EXPECT_EQ(standInMatrixRows(info), 1u);
    EXPECT_EQ(standInMatrixColumns(info), 1u);
    ASSERT_EQ(standInStructFieldCount(info), infoFieldCount);
    for (int k = 0; k < infoFieldCount; ++k) {
        EXPECT_STREQ(standInStructFieldName(info, k), infoFields[k]);
        const mxArray *value = standInStructField(info, k);
        ASSERT_NE(value, nullptr) << infoFields[k];
        EXPECT_EQ(standInMatrixClass(value), mxDOUBLE_CLASS) << infoFields[k];
        EXPECT_EQ(standInMatrixRows(value) * standInMatrixColumns(value), 1u) << infoFields[k];
        EXPECT_EQ(standInScalarValue(value), expected[k]) << infoFields[k];
    }
}

TEST_F(GatewayTest, CompleteCallInTheHostsOrder) {
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call());
    EXPECT_EQ(hostCalls(), "NG");
    EXPECT_EQ(pixelMemoryCount.lastBytes, 12u);
    expectBufferReleasedOnce();
    ASSERT_NE(outputs[0], untouched);
    EXPECT_EQ(outputs[1], untouched);
    EXPECT_EQ(standInMatrixClass(outputs[0]), 8);
    EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
    EXPECT_EQ(standInMatrixColumns(outputs[0]), 3u);
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (unsigned k = 0; k < 12; ++k) {
        EXPECT_EQ(data[k], k);
    }
    EXPECT_EQ(std::string(record().printed).rfind("QCamDriver already loaded...\n"), strlen("tavik_grab\n"));
}

TEST_F(GatewayTest, UnsupportedDepthPrintsAfterTheEmptyMatrixAndCopiesNothing) {
    driverWrites(4, 3, 65535, 12);
    ASSERT_TRUE(call());
    EXPECT_STREQ(strrchr(record().events, 'M'), "MP");
    EXPECT_EQ(hostCalls(), "M");
    expectBufferReleasedOnce();
    EXPECT_EQ(standInMatrixClass(outputs[0]), 12);
    EXPECT_EQ(standInMatrixBytes(outputs[0]), 0u);
    EXPECT_TRUE(endsWith(record().printed, "tavik_grab: Unsupported bit depth: 65535\n")) << record().printed;
}

// Bad geometry from the driver never reaches the host as a size.
TEST_F(GatewayTest, NegativeOrOverflowingGeometryGivesAnEmptyMatrix) {
    struct Case {
        int32_t width, height;
        uint16_t bits;
        const char *message;
    } cases[] = {
        {-4, 3, 8, "tavik_grab: Invalid frame size: -4 x 3\n"},
        {2, INT32_MIN, 16, "tavik_grab: Invalid frame size: 2 x -2147483648\n"},
        {INT32_MAX, INT32_MAX, 64, "tavik_grab: Invalid frame size: 2147483647 x 2147483647\n"},
    };
    for (const Case &c : cases) {
        SetUp();
        standInDestroyMatrix(outputs[0] == untouched ? nullptr : outputs[0]);
        outputs[0] = untouched;
        driverWrites(c.width, c.height, c.bits, 12);
        ASSERT_TRUE(call());
        EXPECT_EQ(hostCalls(), "M") << c.message;
        expectBufferReleasedOnce();
        EXPECT_EQ(standInMatrixBytes(outputs[0]), 0u);
        EXPECT_NE(std::string(record().printed).find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(GatewayTest, ShortBufferAndRaisedBufferSizeAreBounded) {
    driverWrites(4, 3, 24, 36);  // 36 bytes into a 48-byte matrix
    ASSERT_TRUE(call());
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (unsigned k = 0; k < 48; ++k) {
        EXPECT_EQ(data[k], k < 36 ? k : 0u) << k;
    }
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;

    SetUp();
    driverWrites(4, 3, 8, 12);
    auto fill = driverScript.onGrab;
    driverScript.onGrab = [fill](CameraFrame *frame) {
        fill(frame);
        frame->bufferSize = 0xFFFFFFFFu;
    };
    ASSERT_TRUE(call());  // under the sanitizers, a read past the 12-byte buffer would stop here
    EXPECT_EQ(standInMatrixBytes(outputs[0]), 12u);
    expectBufferReleasedOnce();
}

TEST_F(GatewayTest, FailedGrabOrCloseStillBuildsTheMatrixAndReleasesOnce) {
    for (bool grabFails : {true, false}) {
        SetUp();
        standInDestroyMatrix(outputs[0] == untouched ? nullptr : outputs[0]);
        outputs[0] = untouched;
        driverWrites(4, 3, 8, 12);
        (grabFails ? driverScript.grabStatus : driverScript.closeStatus) = 15;
        ASSERT_TRUE(call());
        EXPECT_EQ(hostCalls(), "NG");
        expectBufferReleasedOnce();
        EXPECT_EQ(driverRecord.calls.back(), "close");
    }
}

TEST_F(GatewayTest, EndingFailuresRaiseTheHostErrorHoldingNothing) {
    struct Case {
        QCam_Err DriverScript::*status;
        const char *message;
        const char *identifier;
    } cases[] = {
        {&DriverScript::loadStatus, "tavik_grab: Failed to load camera driver.\n", "tavik_grab:loadFailed"},
        {&DriverScript::listStatus, "tavik_grab: Failed to list available cameras.\n", "tavik_grab:listFailed"},
        {&DriverScript::openStatus, "tavik_grab: Failed to open camera.\n", "tavik_grab:openFailed"},
        {&DriverScript::infoStatus, "tavik_grab: Failed to get camera info.\n", "tavik_grab:infoFailed"},
    };
    for (const Case &c : cases) {
        SetUp();
        driverScript.*c.status = 13;
        EXPECT_FALSE(call(2));
        EXPECT_STREQ(record().errorText, c.message);
        EXPECT_STREQ(record().errorIdentifier, c.identifier);
        EXPECT_EQ(hostCalls(), "E");
        EXPECT_EQ(outputs[1], untouched);
        EXPECT_EQ(pixelMemoryCount.allocations, 0);
        expectNothingOfTheHostLeft();
        EXPECT_EQ(outputs[0], untouched);
    }
    // The camera of a failed query was closed before the error ended the call.
    EXPECT_EQ(driverRecord.calls.back(), "close");
}

// No buffer from the C heap: the camera is closed before the error, and nothing of the host is
// asked for while it is open.
TEST_F(GatewayTest, PixelBufferRefused) {
    pixelMemoryCount.refuseNext = true;
    driverWrites(4, 3, 8, 12);
    EXPECT_FALSE(call());
    EXPECT_STREQ(record().errorText, "tavik_grab: Failed to allocate frame buffer.\n");
    EXPECT_STREQ(record().errorIdentifier, "tavik_grab:allocationFailed");
    EXPECT_EQ(driverRecord.calls, (std::vector<std::string>{"load", "list", "open", "info", "close"}));
    EXPECT_EQ(hostCalls(), "E");
    EXPECT_EQ(pixelMemoryCount.live, 0);
    EXPECT_EQ(outputs[0], untouched);
}

// The host ends the call at each of its allocations in turn, as Octave and MATLAB do when memory
// runs out: the camera is closed by then, and the buffer the call held is freed by the next call,
// which grabs, or by the unload. With two outputs asked for, the allocations after the matrix (the
// struct and its values) come after the buffer's release and find nothing of ours to strand.
void GatewayTest::hostRunsOutAtEachAllocation(int outputCount) {
    int endedCalls = 0;
    int allocationsOfACompleteCall = 0;
    for (int allocationsGranted = 0;; ++allocationsGranted) {
        SCOPED_TRACE("the host runs out after " + std::to_string(allocationsGranted) + " allocations");
        SetUp();
        driverWrites(4, 3, 8, 12);
        standInRunOutAfter(allocationsGranted);
        bool returned = call(outputCount);
        standInRunOutAfter(-1);
        if (returned) {
            EXPECT_EQ(record().ranOutOfMemory, 0);
            EXPECT_EQ(outputCount >= 2, outputs[1] != untouched);
            allocationsOfACompleteCall = record().allocationRequests;
            destroyOutputs();
            break;
        }
        ++endedCalls;
        EXPECT_EQ(record().ranOutOfMemory, 1);
        EXPECT_EQ(record().raisedError, 0);
        EXPECT_STREQ(record().errorIdentifier, "");  // the host's own error, not one of ours
        EXPECT_FALSE(driverRecord.cameraOpen);
        EXPECT_EQ(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), "close"), 1);
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
        EXPECT_LE(pixelMemoryCount.live, 1);
        // Ended while it made the struct: the buffer was released before.
        if (strchr(record().events, 'S') != nullptr) {
            EXPECT_EQ(pixelMemoryCount.live, 0);
        }
        expectNothingOfTheHostLeft();

        // Ten such calls in a row still hold one buffer at most.
        for (int again = 0; again < 10; ++again) {
            standInRunOutAfter(allocationsGranted);
            EXPECT_FALSE(call(outputCount));
            standInRunOutAfter(-1);
            EXPECT_LE(pixelMemoryCount.live, 1);
        }
        EXPECT_TRUE(call(outputCount));
        EXPECT_EQ(pixelMemoryCount.live, 0);
        EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
        destroyOutputs();

        standInRunOutAfter(allocationsGranted);
        EXPECT_FALSE(call(outputCount));
        standInRunOutAfter(-1);
        EXPECT_TRUE(standInUnloadPlugin());
        EXPECT_EQ(pixelMemoryCount.live, 0);
        EXPECT_EQ(pixelMemoryCount.strayReleases, 0);
        EXPECT_EQ(pixelMemoryCount.releases, pixelMemoryCount.allocations);
    }
    // Ended at every allocation of a complete call, the struct's and its values' included.
    EXPECT_GE(endedCalls, 1);
    EXPECT_EQ(endedCalls, allocationsOfACompleteCall);
}

TEST_F(GatewayTest, HostRunningOutOfMemoryLeavesNoCameraOpenAndOneBufferAtMost) {
    hostRunsOutAtEachAllocation(1);
}

TEST_F(GatewayTest, HostRunningOutOfMemoryWithTwoOutputsStrandsNothing) {
    hostRunsOutAtEachAllocation(2);
}

// A large frame's buffer is a mapping of its own; where the system maps none, the heap serves, and
// the caller gets the same matrix either way.
TEST_F(GatewayTest, LargeFrameIsMappedAndFallsBackToTheHeap) {
    const int32_t width = 4096, height = largeFrameBytes / 4096 / 2;
    for (bool systemMapsNone : {false, true}) {
        SCOPED_TRACE(systemMapsNone ? "no mapping to be had" : "mapped");
        SetUp();
        pixelMemoryCount.refuseMapping = systemMapsNone;
        driverWrites(width, height, 16, largeFrameBytes);
        ASSERT_TRUE(call());
        EXPECT_EQ(pixelMemoryCount.mappings, systemMapsNone ? 0 : 1);
        expectBufferReleasedOnce();
        ASSERT_EQ(standInMatrixBytes(outputs[0]), size_t{largeFrameBytes});
        const unsigned char *data = standInMatrixData(outputs[0]);
        size_t misplaced = 0;
        for (size_t k = 0; k < size_t{largeFrameBytes}; ++k) {
            misplaced += data[k] != static_cast<unsigned char>(k);
        }
        EXPECT_EQ(misplaced, 0u);
        standInDestroyMatrix(outputs[0]);
        outputs[0] = untouched;
    }
}

// After a frame has been returned, the next call prepares a matrix of its geometry before the
// camera is opened and lets the driver write into it: the copy is saved when the frame is alike,
// and every other case ends as it would without it.
TEST_F(GatewayTest, NextCallWritesIntoAMatrixOfTheLastGeometry) {
    struct Case {
        const char *what;
        int32_t width, height;
        uint16_t bits;
        uint32_t imageSize;
        uint32_t returnedSize;   // what the driver leaves in bufferSize; 0: unchanged
        const char *hostCalls;   // after the first call's
        int pixelBuffers;
    } cases[] = {
        {"same frame", 4, 3, 8, 12, 0, "NG", 0},
        {"same frame, fewer bytes delivered", 4, 3, 8, 12, 5, "NG", 0},
        {"same size, other shape", 3, 4, 8, 12, 0, "NGNGD", 0},
        {"other size", 4, 3, 16, 24, 0, "NGDNG", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        driverWrites(4, 3, 8, 12);
        ASSERT_TRUE(call());
        standInDestroyMatrix(outputs[0]);
        outputs[0] = untouched;
        countPixelMemory();

        driverWrites(c.width, c.height, c.bits, c.imageSize);
        if (c.returnedSize != 0) {
            auto fill = driverScript.onGrab;
            uint32_t returned = c.returnedSize;
            driverScript.onGrab = [fill, returned](CameraFrame *frame) {
                fill(frame);
                frame->bufferSize = returned;
            };
        }
        ASSERT_TRUE(call());
        EXPECT_TRUE(driverRecord.bufferZeroAtGrab);
        EXPECT_EQ(hostCalls(), c.hostCalls);
        EXPECT_EQ(pixelMemoryCount.allocations, c.pixelBuffers);
        EXPECT_EQ(pixelMemoryCount.live, 0);
        expectNothingOfTheHostLeft();
        ASSERT_EQ(standInMatrixRows(outputs[0]), static_cast<size_t>(c.width));
        ASSERT_EQ(standInMatrixColumns(outputs[0]), static_cast<size_t>(c.height));
        const unsigned char *data = standInMatrixData(outputs[0]);
        uint32_t delivered = c.returnedSize != 0 ? c.returnedSize : c.imageSize;
        for (unsigned k = 0; k < c.imageSize; ++k) {
            EXPECT_EQ(data[k], k < delivered ? k : 0u) << k;
        }
        standInDestroyMatrix(outputs[0]);
        outputs[0] = untouched;
    }
}

// A call that returns no frame destroys the matrix it prepared; a host that cannot make it ends
// that one call before any camera is opened, and the next call does without it.
TEST_F(GatewayTest, PreparedMatrixNeverOutlivesItsCall) {
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call());
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;

    driverScript.cameraCount = 0;
    EXPECT_TRUE(call());
    EXPECT_EQ(hostCalls(), "NGD");
    EXPECT_EQ(outputs[0], untouched);

    driverScript.cameraCount = 1;
    ASSERT_TRUE(call());  // the geometry is remembered again only by a call that returns a frame
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;
    driverScript.openStatus = 13;
    EXPECT_FALSE(call());
    EXPECT_EQ(hostCalls(), "NGDE");
    expectNothingOfTheHostLeft();

    driverScript.openStatus = 0;
    ASSERT_TRUE(call());
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;
    driverRecord = DriverRecord{};
    standInRunOutAfter(0);
    EXPECT_FALSE(call());
    standInRunOutAfter(-1);
    EXPECT_EQ(record().ranOutOfMemory, 1);
    EXPECT_TRUE(driverRecord.calls.empty());
    ASSERT_TRUE(call());
    EXPECT_EQ(hostCalls(), "NG");
    EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
}

// A zero-byte image is no failure: a buffer of its own, and the empty matrix of the frame's shape.
TEST_F(GatewayTest, ZeroByteImageGetsABufferAndAnEmptyMatrix) {
    driverWrites(0, 3, 16, 0);
    ASSERT_TRUE(call());
    EXPECT_EQ(record().raisedError, 0);
    EXPECT_EQ(hostCalls(), "N");
    EXPECT_EQ(standInMatrixRows(outputs[0]), 0u);
    EXPECT_EQ(standInMatrixColumns(outputs[0]), 3u);
    EXPECT_EQ(standInMatrixClass(outputs[0]), 10);
    expectBufferReleasedOnce();
}

TEST_F(GatewayTest, NoCameraOrCameraInUseLeavesTheOutputsUnassigned) {
    for (int outputCount : {1, 2}) {
        SetUp();
        driverScript.cameraCount = 0;
        EXPECT_TRUE(call(outputCount));
        EXPECT_EQ(hostCalls(), "");
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
        EXPECT_EQ(pixelMemoryCount.allocations, 0);

        SetUp();
        driverScript.entries[0].isOpen = 1;
        EXPECT_TRUE(call(outputCount));
        EXPECT_EQ(hostCalls(), "");
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_EQ(outputs[1], untouched);
        EXPECT_TRUE(endsWith(record().printed, "tavikmex_grab: Camera seems to be in use.")) << record().printed;
    }
}

// Every call that returns a frame returns the record too, as the driver left it: each field its own
// value, all ones (32-bit fields read signed, bits and frameNumber unsigned), a grab that failed and
// left the record alone, a failed close, a geometry no matrix takes.
TEST_F(GatewayTest, TwoOutputsGiveTheFrameRecordWheneverAFrameComesBack) {
    struct Case {
        const char *what;
        CameraListEntry camera;
        QCam_Err grabStatus, closeStatus;
        bool driverFills;
        CameraFrame left;  // what the driver writes into the record, pBuffer aside
        double expected[infoFieldCount];
        const char *matrix;  // rows x columns of the first output
    } cases[] = {
        {"every field its own value", {3, 4, 170005, 0, {}}, 0, 0, true,
         {nullptr, 24, 5, 4, 3, 12, 12, 9, 2, 6, 1000, {}},
         {24, 5, 4, 3, 12, 12, 9, 2, 6, 1000, 3, 170005, 0, 0}, "4 x 3"},
        {"all ones", {-1, 4, -1, 0, {}}, -1, -1, true,
         {nullptr, 0xFFFFFFFFu, -1, -1, -1, -1, 0xFFFF, 0xFFFF, -1, -1, -1, {}},
         {-1, -1, -1, -1, -1, 65535, 65535, -1, -1, -1, -1, -1, -1, -1}, "0 x 0"},
        {"grab failed, record untouched", {3, 4, 170005, 0, {}}, 15, 0, false, {},
         {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 170005, 15, 0}, "0 x 0"},
        {"close failed", {3, 4, 170005, 0, {}}, 0, INT32_MIN, true,
         {nullptr, 12, 2, 4, 3, 12, 8, 1, 0, 0, 50, {}},
         {12, 2, 4, 3, 12, 8, 1, 0, 0, 50, 3, 170005, 0, INT32_MIN}, "4 x 3"},
        {"invalid frame size", {3, 4, 170005, 0, {}}, 0, 0, true,
         {nullptr, 12, 2, -4, INT32_MIN, 12, 8, 1, 0, 0, 50, {}},
         {12, 2, -4, INT32_MIN, 12, 8, 1, 0, 0, 50, 3, 170005, 0, 0}, "0 x 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        destroyOutputs();
        driverScript.entries[0] = c.camera;
        driverScript.imageSize = 12;
        driverScript.grabStatus = c.grabStatus;
        driverScript.closeStatus = c.closeStatus;
        CameraFrame left = c.left;
        if (c.driverFills) {
            driverScript.onGrab = [left](CameraFrame *frame) {
                void *buffer = frame->pBuffer;
                *frame = left;
                frame->pBuffer = buffer;
            };
        }
        ASSERT_TRUE(call(2));
        ASSERT_NE(outputs[0], untouched);
        EXPECT_EQ(std::to_string(standInMatrixRows(outputs[0])) + " x " + std::to_string(standInMatrixColumns(outputs[0])),
                  c.matrix);
        ASSERT_NE(outputs[1], untouched);
        expectInfo(outputs[1], c.expected);
        expectBufferReleasedOnce();
        EXPECT_EQ(record().invalidFieldSets, 0);
    }
}

// Camera and buffer checked at every host call that makes the second output.
bool cameraOpenOrBufferHeldAtTheStruct;
void watchTheStruct(char event) {
    if (event == 'S' || event == 'V' || event == 'T') {
        cameraOpenOrBufferHeldAtTheStruct = cameraOpenOrBufferHeldAtTheStruct || driverRecord.cameraOpen ||
                                            pixelMemoryCount.live != 0;
    }
}

// No output or one asked for: the same call as ever, nothing more made. Two: the same text and
// matrix, then the struct, once the camera is closed and the buffer released.
TEST_F(GatewayTest, TheStructIsMadeOnlyForTwoOutputsAndLast) {
    std::string hostCallsWithNone, printedWithNone;
    for (int outputCount : {0, 1, 2}) {
        SCOPED_TRACE(std::to_string(outputCount) + " outputs asked for");
        SetUp();
        destroyOutputs();
        driverWrites(4, 3, 8, 12);
        cameraOpenOrBufferHeldAtTheStruct = false;
        standInObserveEvents(watchTheStruct);
        ASSERT_TRUE(call(outputCount));
        standInObserveEvents(nullptr);
        EXPECT_FALSE(cameraOpenOrBufferHeldAtTheStruct);
        std::string structCalls = "S";
        for (int k = 0; k < infoFieldCount; ++k) {
            structCalls += "VT";
        }
        EXPECT_EQ(outputCount >= 2, outputs[1] != untouched);
        EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
        expectBufferReleasedOnce();
        if (outputCount == 0) {
            EXPECT_EQ(hostCalls().find('S'), std::string::npos);
            hostCallsWithNone = hostCalls();
            printedWithNone = record().printed;
        } else {
            EXPECT_EQ(hostCalls(), outputCount >= 2 ? hostCallsWithNone + structCalls : hostCallsWithNone);
            EXPECT_EQ(record().printed, printedWithNone);
        }
    }
}

// Failures of our own past the grab sequence carry their identifiers too, and a message reaches the
// host as text, never as a format: a '%' in it prints as itself.
TEST_F(GatewayTest, OwnFailuresCarryTheirIdentifiersAndTextUnformatted) {
    struct Case {
        const char *message;
        const char *identifier;
    } cases[] = {
        {"tavik_grab: Failed to create the frame matrix.\n", "tavik_grab:matrixFailed"},
        {"tavik_grab: Failed to create the frame information.\n", "tavik_grab:matrixFailed"},
        {"tavik_grab: 100% %s %n\n", "tavik_grab:failed"},
    };
    static const char *raised;
    for (const Case &c : cases) {
        raised = c.message;
        MexGateway raising = [](int, mxArray *[], int, const mxArray *[]) { raiseGrabError(raised); };
        EXPECT_EQ(standInCallGateway(raising, 1, outputs, 0, nullptr), 0);
        EXPECT_STREQ(record().errorText, c.message);
        EXPECT_STREQ(record().errorIdentifier, c.identifier);
    }
}

}  // namespace
