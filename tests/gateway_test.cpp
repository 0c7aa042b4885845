// The plug-in's gateway in the stand-in host: order of host calls, one release of every buffer,
// the matrix handed back, and nothing left behind when the plug-in's or the host's error ends the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "call_state.h"
#include "counting_pixel_memory.h"
#include "gateway_fixture.h"
#include "ending_failures.h"
#include "grab_errors.h"
#include "large_frame_memory.h"
#include "pixel_buffer.h"
#include "grab_texts.h"
#include "print_buffer.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

namespace {

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class GatewayTest : public GatewayFixture {
protected:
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
};

// The second output as a script reads it: its field names in order, each a double scalar, then the
// stream's three, each a uint64 scalar (0 for a frame of one acquisition).
const char *const infoFields[] = {"bufferSize", "format",    "width",    "height",     "size",
                                  "bits",       "frameNumber", "bayerPattern", "errorCode", "timeStamp",
                                  "cameraId",   "uniqueId",  "grabStatus", "closeStatus"};
enum { infoFieldCount = sizeof infoFields / sizeof infoFields[0] };
const char *const streamInfoFields[] = {"frameId", "timeStampNs", "lostBefore"};
enum { streamInfoFieldCount = sizeof streamInfoFields / sizeof streamInfoFields[0] };

void expectInfo(const mxArray *info, const double (&expected)[infoFieldCount]) {
    ASSERT_EQ(standInMatrixClass(info), mxSTRUCT_CLASS);
    EXPECT_EQ(standInMatrixRows(info), 1u);
    EXPECT_EQ(standInMatrixColumns(info), 1u);
    ASSERT_EQ(standInStructFieldCount(info), infoFieldCount + streamInfoFieldCount);
    for (int k = 0; k < infoFieldCount; ++k) {
        EXPECT_STREQ(standInStructFieldName(info, k), infoFields[k]);
        const mxArray *value = standInStructField(info, k);
        ASSERT_NE(value, nullptr) << infoFields[k];
        EXPECT_EQ(standInMatrixClass(value), mxDOUBLE_CLASS) << infoFields[k];
        EXPECT_EQ(standInMatrixRows(value) * standInMatrixColumns(value), 1u) << infoFields[k];
        EXPECT_EQ(standInScalarValue(value), expected[k]) << infoFields[k];
    }
    for (int k = 0; k < streamInfoFieldCount; ++k) {
        EXPECT_STREQ(standInStructFieldName(info, infoFieldCount + k), streamInfoFields[k]);
        const mxArray *value = standInStructField(info, infoFieldCount + k);
        ASSERT_NE(value, nullptr) << streamInfoFields[k];
        EXPECT_EQ(standInMatrixClass(value), mxUINT64_CLASS) << streamInfoFields[k];
        ASSERT_EQ(standInMatrixBytes(value), 8u) << streamInfoFields[k];
        uint64_t number = 1;
        memcpy(&number, standInMatrixData(value), sizeof number);
        EXPECT_EQ(number, 0u) << streamInfoFields[k] << ": one frame is never streamed";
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
struct InvalidGeometry {
    const char *name;
    int32_t width, height;
    uint16_t bits;
    const char *message;
};

void PrintTo(const InvalidGeometry &c, std::ostream *out) {
    *out << c.name;
}

class InvalidGeometryTest : public GatewayTest, public ::testing::WithParamInterface<InvalidGeometry> {};

TEST_P(InvalidGeometryTest, GivesAnEmptyMatrix) {
    const InvalidGeometry &c = GetParam();
    driverWrites(c.width, c.height, c.bits, 12);
    ASSERT_TRUE(call());
    EXPECT_EQ(hostCalls(), "M");
    expectBufferReleasedOnce();
    EXPECT_EQ(standInMatrixBytes(outputs[0]), 0u);
    EXPECT_NE(std::string(record().printed).find(c.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidGeometryTest,
    ::testing::Values(InvalidGeometry{"NegativeWidth", -4, 3, 8, "tavik_grab: Invalid frame size: -4 x 3\n"},
                      InvalidGeometry{"NegativeHeight", 2, INT32_MIN, 16,
                                      "tavik_grab: Invalid frame size: 2 x -2147483648\n"},
                      InvalidGeometry{"Overflowing", INT32_MAX, INT32_MAX, 64,
                                      "tavik_grab: Invalid frame size: 2147483647 x 2147483647\n"}),
    [](const ::testing::TestParamInfo<InvalidGeometry> &info) { return std::string(info.param.name); });

TEST_F(GatewayTest, ShortBufferLeavesTheRestOfTheMatrixZero) {
    driverWrites(4, 3, 24, 36);  // 36 bytes into a 48-byte matrix
    ASSERT_TRUE(call());
    const unsigned char *data = standInMatrixData(outputs[0]);
    for (unsigned k = 0; k < 48; ++k) {
        EXPECT_EQ(data[k], k < 36 ? k : 0u) << k;
    }
}

TEST_F(GatewayTest, RaisedBufferSizeIsBounded) {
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

class GrabOrCloseFailureTest : public GatewayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GrabOrCloseFailureTest, StillBuildsMatrixAndReleasesOnce) {
    driverWrites(4, 3, 8, 12);
    (GetParam() ? driverScript.grabStatus : driverScript.closeStatus) = 15;
    ASSERT_TRUE(call());
    EXPECT_EQ(hostCalls(), "NG");
    expectBufferReleasedOnce();
    EXPECT_EQ(driverRecord.calls.back(), "close");
}

INSTANTIATE_TEST_SUITE_P(Cases, GrabOrCloseFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "GrabFails" : "CloseFails");
                         });

// The host's error with the step's text and identifier, the camera closed before it whenever it was
// opened (a refused pixel buffer included), and nothing held or left of the host.
class EndingFailureTest : public GatewayTest, public ::testing::WithParamInterface<EndingFailure> {};

TEST_P(EndingFailureTest, RaisesTheHostErrorHoldingNothing) {
    const EndingFailure &failure = GetParam();
    driverWrites(4, 3, 8, 12);
    if (failure.status != nullptr) {
        driverScript.*failure.status = qerrHardwareFault;
    } else {
        pixelMemoryCount.refuseNext = true;
    }
    EXPECT_FALSE(call(2));
    EXPECT_STREQ(record().errorText, failure.message);
    EXPECT_STREQ(record().errorIdentifier, failure.identifier);
    EXPECT_EQ(driverRecord.calls, failure.calls);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_EQ(hostCalls(), "E");
    EXPECT_EQ(outputs[0], untouched);
    EXPECT_EQ(outputs[1], untouched);
    EXPECT_EQ(pixelMemoryCount.allocations, 0);
    EXPECT_EQ(pixelMemoryCount.live, 0);
    expectNothingOfTheHostLeft();
}

INSTANTIATE_TEST_SUITE_P(EveryStep, EndingFailureTest, ::testing::ValuesIn(endingFailures), endingFailureName);

// The host ends the call at each of its allocations in turn, as Octave and MATLAB do when memory
// runs out (the printing of the grab's texts among them): the camera is closed by then, and the buffer the call held is freed by the next call,
// which grabs, or by the unload. With two outputs asked for, the allocations after the matrix (the
// struct and its values) come after the buffer's release and find nothing of ours to strand.
class HostRunsOutTest : public GatewayTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostRunsOutTest, LeavesNoCameraOpenAndOneBufferAtMost) {
    const int outputCount = GetParam();
    int endedCalls = 0;
    int allocationsOfACompleteCall = 0;
    for (int allocationsGranted = 0;; ++allocationsGranted) {
        SCOPED_TRACE("the host runs out after " + std::to_string(allocationsGranted) + " allocations");
        freshPlugin();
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

INSTANTIATE_TEST_SUITE_P(Outputs, HostRunsOutTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + (info.param == 1 ? "Output" : "Outputs");
                         });

// A large frame's buffer is a mapping of its own; where the system maps none, the heap serves, and
// the caller gets the same matrix either way.
class LargeFrameTest : public GatewayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LargeFrameTest, IsMappedOrTakenFromTheHeap) {
    const int32_t width = 4096, height = largeFrameBytes / 4096 / 2;
    {
        bool systemMapsNone = GetParam();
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
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeFrameTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "NoMappingToBeHad" : "Mapped");
});

// After a frame has been returned, the next call prepares a matrix of its geometry before the
// camera is opened and lets the driver write into it: the copy is saved when the frame is alike,
// and every other case ends as it would without it.
struct NextFrame {
    const char *name;
    int32_t width, height;
    uint16_t bits;
    uint32_t imageSize;
    uint32_t returnedSize;  // what the driver leaves in bufferSize; 0: unchanged
    const char *hostCalls;  // after the first call's
    int pixelBuffers;
};

void PrintTo(const NextFrame &c, std::ostream *out) {
    *out << c.name;
}

class PreparedMatrixTest : public GatewayTest, public ::testing::WithParamInterface<NextFrame> {};

TEST_P(PreparedMatrixTest, NextCallFillsTheLastGeometry) {
    const NextFrame &c = GetParam();
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call());
    destroyOutputs();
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
}

INSTANTIATE_TEST_SUITE_P(Cases, PreparedMatrixTest,
                         ::testing::Values(NextFrame{"SameFrame", 4, 3, 8, 12, 0, "NG", 0},
                                           NextFrame{"SameFrameFewerBytes", 4, 3, 8, 12, 5, "NG", 0},
                                           NextFrame{"SameSizeOtherShape", 3, 4, 8, 12, 0, "NGNGD", 0},
                                           NextFrame{"OtherSize", 4, 3, 16, 24, 0, "NGDNG", 1}),
                         [](const ::testing::TestParamInfo<NextFrame> &info) { return std::string(info.param.name); });

// A call that returns no frame destroys the matrix it prepared; a host that cannot make it ends
// that one call before any camera is opened, and the next call does without it.
TEST_F(GatewayTest, PreparedMatrixNeverOutlivesItsCall) {
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call());
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;

    driverScript.cameraCount = 0;
    EXPECT_TRUE(call(0));
    EXPECT_EQ(hostCalls(), "NGD");
    EXPECT_EQ(outputs[0], untouched);

    driverScript.cameraCount = 1;
    ASSERT_TRUE(call());  // the geometry is remembered again only by a call that returns a frame
    standInDestroyMatrix(outputs[0]);
    outputs[0] = untouched;
    driverScript.openStatus = qerrHardwareFault;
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

// After a frame over the size whose geometry is remembered, the next call prepares nothing: a lying
// record that claims a huge frame does not tax the small frames after it.
TEST_F(GatewayTest, NoMatrixIsPreparedAfterAFrameOverTheRememberedSize) {
    if (sizeof(void *) < 8) {
        GTEST_SKIP() << "a matrix over 1 GiB does not fit beside the rest in a 32-bit process";
    }
    const int32_t width = 32769, height = 32768;  // 1 GiB and 32 KiB of int8, from 12 bytes delivered
    static_assert(uint64_t{width} * height > largestRememberedFrameBytes, "the frame is over the size");
    standInFillUninitialised(0);
    driverWrites(width, height, 8, 12);
    bool returned = call();
    standInFillUninitialised(1);
    ASSERT_TRUE(returned);
    EXPECT_EQ(standInMatrixBytes(outputs[0]), size_t{width} * height);
    destroyOutputs();

    countPixelMemory();
    driverWrites(4, 3, 8, 12);
    ASSERT_TRUE(call());
    EXPECT_EQ(hostCalls(), "NG");
    expectBufferReleasedOnce();
}

// The longest text a one-frame grab prints (ten cameras listed with every number at its widest, then every
// failure after the open and the moved buffer) reaches the host whole and in order after the close.
TEST_F(GatewayTest, LongestGrabTextFitsThePrintBuffer) {
    const CameraListEntry widest{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, {}};
    driverScript.cameraCount = 0x80000000u;
    driverScript.entries.assign(qcamListCapacity, widest);
    driverScript.entries[0].isOpen = 0;
    driverScript.grabStatus = INT32_MIN;
    driverScript.closeStatus = INT32_MIN;
    static unsigned char elsewhere[12];
    driverScript.onGrab = [](CameraFrame *frame) { frame->pBuffer = elsewhere; };
    ASSERT_TRUE(call());

    const std::string wide = "-2147483648";
    const std::string unrecognised = "QCam_Err: Unrecognized QCam_Err value - " + wide + "\n";
    std::string expected = "tavik_grab\nQCamDriver already loaded...\nFound " + wide + " cameras.\n";
    for (int k = 0; k < qcamListCapacity; ++k) {
        expected += "Found camera (" + std::to_string(k) + ")\n cameraId: " + wide + "\n cameraType: " + wide +
                    "\n uniqueId: " + wide + "\n isOpen: " + (k == 0 ? "0" : wide) + "\n\n";
    }
    expected += unrecognised + "tavik_grab: Failed to grab frame.\n" +
                "tavik_grab: The driver changed the frame buffer address; the buffer it was given is kept.\n" +
                unrecognised + "tavik_grab: Failed to close camera.\n";
    EXPECT_EQ(record().printed, expected);
    EXPECT_EQ(std::count(record().events, record().events + record().eventCount, 'P'), 1);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

// The texts go into the block reserved for the call's frames, whole or not at all; what did not fit
// (never within the bound) is followed by one line that says so, and what was kept is printed
// once, as text (a '%' in it prints as itself).
struct PrintCut {
    const char *name;
    std::vector<std::string> texts;
    std::string printed;
};

void PrintTo(const PrintCut &c, std::ostream *out) {
    *out << c.name;
}

const std::string cutLine = "tavik_grab: (output cut)\n";
const size_t oneFrameBound = grabTextBytesBound(1);
const std::string fullLine = std::string(oneFrameBound - 1, 'x') + "\n";

class PrintBufferTest : public GatewayTest, public ::testing::WithParamInterface<PrintCut> {};

TEST_P(PrintBufferTest, KeepsWholeTextsAndSaysWhatWasLeftOut) {
    static const std::vector<std::string> *texts;
    texts = &GetParam().texts;
    MexGateway printing = [](int, mxArray *[], int, const mxArray *[]) {
        ASSERT_TRUE(reservePrintBuffer(1));
        for (const std::string &text : *texts) {
            printIntoBuffer("%s", text.c_str());
        }
        flushPrintBuffer();
        flushPrintBuffer();
    };
    ASSERT_TRUE(standInCallGateway(printing, 1, outputs, 0, nullptr));
    EXPECT_EQ(record().printed, GetParam().printed);
    EXPECT_EQ(std::count(record().events, record().events + record().eventCount, 'P'),
              GetParam().printed.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintBufferTest,
    ::testing::Values(PrintCut{"Nothing", {}, ""},
                      PrintCut{"PercentSigns", {"100% %s %n\n", "%d"}, "100% %s %n\n%d"},
                      PrintCut{"FillsItExactly", {fullLine}, fullLine},
                      PrintCut{"TextPastTheEnd",
                               {std::string(oneFrameBound - 4, 'x'), "abcd\n", "ok\n"},
                               std::string(oneFrameBound - 4, 'x') + "ok\n" + cutLine},
                      PrintCut{"AfterALineEnd", {fullLine, "more\n"}, fullLine + cutLine}),
    [](const ::testing::TestParamInfo<PrintCut> &info) { return std::string(info.param.name); });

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

// No camera, or the first in use: nothing made, nothing allocated, no output assigned. Called with
// no output that is all; with one asked for, the printed text is followed by our own error.
class NoUsableCameraTest : public GatewayTest, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(NoUsableCameraTest, LeavesTheOutputsUnassigned) {
    bool inUse = std::get<0>(GetParam());
    int outputCount = std::get<1>(GetParam());
    if (inUse) {
        driverScript.entries[0].isOpen = 1;
    } else {
        driverScript.cameraCount = 0;
    }
    EXPECT_EQ(call(outputCount), outputCount == 0);
    EXPECT_EQ(hostCalls(), outputCount == 0 ? "" : "E");
    EXPECT_EQ(outputs[0], untouched);
    EXPECT_EQ(outputs[1], untouched);
    EXPECT_EQ(pixelMemoryCount.allocations, 0);
    EXPECT_TRUE(endsWith(record().printed, inUse ? "tavikmex_grab: Camera seems to be in use." : "Found 0 cameras.\n"))
        << record().printed;
    if (outputCount > 0) {
        EXPECT_STREQ(record().errorIdentifier, inUse ? "tavik_grab:cameraInUse" : "tavik_grab:noCamera");
        EXPECT_STREQ(record().errorText, inUse ? "tavik_grab: The camera is in use by another program.\n"
                                               : "tavik_grab: No camera found.\n");
    }
    expectNothingOfTheHostLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoUsableCameraTest, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>> &info) {
                             return std::string(std::get<0>(info.param) ? "InUse" : "NoCamera") + "With" +
                                    std::to_string(std::get<1>(info.param)) + "Outputs";
                         });

// Every call that returns a frame returns the record too, as the driver left it: each field its own
// value, all ones (32-bit fields read signed, bits and frameNumber unsigned), a grab that failed and
// left the record alone, a failed close, a geometry no matrix takes.
struct FrameRecordCase {
    const char *name;
    CameraListEntry camera;
    QCam_Err grabStatus, closeStatus;
    bool driverFills;
    CameraFrame left;  // what the driver writes into the record, pBuffer aside
    double expected[infoFieldCount];
    const char *matrix;  // rows x columns of the first output
};

void PrintTo(const FrameRecordCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameRecordTest : public GatewayTest, public ::testing::WithParamInterface<FrameRecordCase> {};

TEST_P(FrameRecordTest, SecondOutputIsTheRecord) {
    const FrameRecordCase &c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRecordTest,
    ::testing::Values(FrameRecordCase{"EveryFieldItsOwnValue", {3, 4, 170005, 0, {}}, 0, 0, true,
                                      {nullptr, 24, 5, 4, 3, 12, 12, 9, 2, 6, 1000, {}},
                                      {24, 5, 4, 3, 12, 12, 9, 2, 6, 1000, 3, 170005, 0, 0}, "4 x 3"},
                      FrameRecordCase{"AllOnes", {-1, 4, -1, 0, {}}, -1, -1, true,
                                      {nullptr, 0xFFFFFFFFu, -1, -1, -1, -1, 0xFFFF, 0xFFFF, -1, -1, -1, {}},
                                      {-1, -1, -1, -1, -1, 65535, 65535, -1, -1, -1, -1, -1, -1, -1}, "0 x 0"},
                      FrameRecordCase{"GrabFailedRecordUntouched", {3, 4, 170005, 0, {}}, 15, 0, false, {},
                                      {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 170005, 15, 0}, "0 x 0"},
                      FrameRecordCase{"CloseFailed", {3, 4, 170005, 0, {}}, 0, INT32_MIN, true,
                                      {nullptr, 12, 2, 4, 3, 12, 8, 1, 0, 0, 50, {}},
                                      {12, 2, 4, 3, 12, 8, 1, 0, 0, 50, 3, 170005, 0, INT32_MIN}, "4 x 3"},
                      FrameRecordCase{"InvalidFrameSize", {3, 4, 170005, 0, {}}, 0, 0, true,
                                      {nullptr, 12, 2, -4, INT32_MIN, 12, 8, 1, 0, 0, 50, {}},
                                      {12, 2, -4, INT32_MIN, 12, 8, 1, 0, 0, 50, 3, 170005, 0, 0}, "0 x 0"}),
    [](const ::testing::TestParamInfo<FrameRecordCase> &info) { return std::string(info.param.name); });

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
class OutputCountTest : public GatewayTest, public ::testing::WithParamInterface<int> {
protected:
    // A first call, as the first of a session, with outputCount outputs; the struct's camera and
    // buffer watched.
    void callAsFirst(int outputCount) {
        freshPlugin();
        destroyOutputs();
        driverWrites(4, 3, 8, 12);
        cameraOpenOrBufferHeldAtTheStruct = false;
        standInObserveEvents(watchTheStruct);
        ASSERT_TRUE(call(outputCount));
        standInObserveEvents(nullptr);
        EXPECT_FALSE(cameraOpenOrBufferHeldAtTheStruct);
        EXPECT_EQ(outputCount >= 2, outputs[1] != untouched);
        EXPECT_EQ(standInMatrixRows(outputs[0]), 4u);
        expectBufferReleasedOnce();
    }
};

TEST_P(OutputCountTest, TheStructIsMadeOnlyForTwoOutputsAndLast) {
    callAsFirst(0);
    EXPECT_EQ(hostCalls().find('S'), std::string::npos);
    std::string hostCallsWithNone = hostCalls();
    std::string printedWithNone = record().printed;

    int outputCount = GetParam();
    callAsFirst(outputCount);
    std::string structCalls = "S";
    for (int k = 0; k < infoFieldCount; ++k) {
        structCalls += "VT";
    }
    for (int k = 0; k < streamInfoFieldCount; ++k) {
        structCalls += "MT";
    }
    EXPECT_EQ(hostCalls(), outputCount >= 2 ? hostCallsWithNone + structCalls : hostCallsWithNone);
    EXPECT_EQ(record().printed, printedWithNone);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputCountTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::to_string(info.param) + (info.param == 1 ? "Output" : "Outputs");
                         });

// Every step that ends the grab has an identifier of its own, and it is the step's whatever the text
// says: a reworded message keeps its identifier. A message reaches the host as text, never as a
// format: a '%' in it prints as itself.
TEST_F(GatewayTest, EveryStepHasOneIdentifierWhateverItsText) {
    static GrabStep step;
    static const char *raised;
    std::set<std::string> identifiers;
    for (const EndingFailure &failure : endingFailures) {
        SCOPED_TRACE(failure.name);
        EXPECT_STREQ(grabStepIdentifier(failure.step), failure.identifier);
        identifiers.insert(failure.identifier);
        for (const char *text : {failure.message, "tavik_grab: reworded, 100% %s %n\n"}) {
            step = failure.step;
            raised = text;
            MexGateway raising = [](int, mxArray *[], int, const mxArray *[]) { raiseStepFailure(step, raised); };
            EXPECT_EQ(standInCallGateway(raising, 1, outputs, 0, nullptr), 0);
            EXPECT_STREQ(record().errorText, text);
            EXPECT_STREQ(record().errorIdentifier, failure.identifier);
        }
    }
    EXPECT_EQ(identifiers.size(), endingFailures.size());
    // No step, or one past the list: still an identifier of ours, and none of the steps'.
    for (GrabStep unlisted : {grabStepNone, grabStepCount}) {
        EXPECT_STREQ(grabStepIdentifier(unlisted), "tavik_grab:failed");
    }
}

// The plug-in's own failures past the grab: a host that gives back no matrix or struct.
TEST_F(GatewayTest, OwnFailuresCarryTheMatrixIdentifier) {
    static const char *raised;
    for (const char *text : {"tavik_grab: Failed to create the frame matrix.\n",
                             "tavik_grab: Failed to create the frame information.\n"}) {
        raised = text;
        MexGateway raising = [](int, mxArray *[], int, const mxArray *[]) { raiseMatrixFailure(raised); };
        EXPECT_EQ(standInCallGateway(raising, 1, outputs, 0, nullptr), 0);
        EXPECT_STREQ(record().errorText, text);
        EXPECT_STREQ(record().errorIdentifier, "tavik_grab:matrixFailed");
    }
}

}  // namespace
