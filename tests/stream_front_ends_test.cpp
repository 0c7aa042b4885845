// The plug-in and the console on a driver's stream (the scripted driver's): the stream's fields in the
// plug-in's info and the console's reports, the lost frames said once, one acquisition per frame when
// asked, and the console's recording written on its writer's thread from the ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "console_grab.h"
#include "console_options.h"
#include "console_report.h"
#include "exit_statuses.h"
#include "gateway_fixture.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

#ifdef TAVIK_HAVE_FRAMEFILE
#include <tiffio.h>
#endif

namespace {

size_t callsOf(const char *name) {
    return static_cast<size_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), name));
}

// Frames of 4 x 3 at 8 bits, each byte the low byte of the frame's number (its id's low 16 bits).
void framesOfTwelveBytes() {
    driverScript.imageSize = 12;
    driverScript.onGrab = [](CameraFrame *frame) {
        frame->width = 4;
        frame->height = 3;
        frame->bits = 8;
        frame->size = 12;
        std::memset(frame->pBuffer, static_cast<unsigned char>(frame->frameNumber), 12);
    };
}

class StreamGatewayTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        framesOfTwelveBytes();
    }
    // 'Frames', frameCount, with the further inputs as name and truth pairs.
    bool callSeries(double frameCount, std::vector<std::pair<const char *, bool>> more = {}) {
        std::vector<mxArray *> inputs{standInCreateString("Frames"), standInCreateDouble(frameCount)};
        for (const auto &pair : more) {
            inputs.push_back(standInCreateString(pair.first));
            inputs.push_back(standInCreateLogical(pair.second));
        }
        bool returned = standInCallGateway(mexFunction, 2, outputs, static_cast<int>(inputs.size()),
                                           const_cast<const mxArray **>(inputs.data())) != 0;
        for (mxArray *input : inputs) {
            standInDestroyMatrix(input);
        }
        return returned;
    }
    // Field of the info's element frame by its name; a uint64 field whole, a double one as it reads.
    uint64_t wideField(size_t frame, const char *name) {
        const mxArray *value = field(frame, name);
        EXPECT_EQ(standInMatrixClass(value), mxUINT64_CLASS) << name;
        uint64_t number = 0;
        memcpy(&number, standInMatrixData(value), sizeof number);
        return number;
    }
    double doubleField(size_t frame, const char *name) { return standInScalarValue(field(frame, name)); }
    const mxArray *field(size_t frame, const char *name) {
        for (int k = 0; k < standInStructFieldCount(outputs[1]); ++k) {
            if (strcmp(standInStructFieldName(outputs[1], k), name) == 0) {
                return standInStructElementField(outputs[1], frame, k);
            }
        }
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    }
    std::string printed() { return record().printed; }
};

// Each element of the info has its frame's id, time and lost frames, as uint64 scalars that keep an id
// past 2^53 whole; the lost frames are said once, after the frames' texts.
TEST_F(StreamGatewayTest, SeriesInfoHoldsEachFramesStampWholeAndTheLostAreSaidOnce) {
    driverScript.firstFrameId = (uint64_t{1} << 53) + 1;
    driverScript.streamFrames = {{0, 0}, {0, 2}, {qerrLostSync, 0}};
    ASSERT_TRUE(callSeries(3));
    EXPECT_EQ(callsOf("streamStart"), 1u);
    EXPECT_EQ(callsOf("grab"), 0u);
    const uint64_t first = (uint64_t{1} << 53) + 1;
    const uint64_t ids[] = {first, first + 3, first + 4};
    const uint64_t lost[] = {0, 2, 0};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(wideField(k, "frameId"), ids[k]) << k;
        EXPECT_EQ(wideField(k, "timeStampNs"), ids[k] * 1000) << k;
        EXPECT_EQ(wideField(k, "lostBefore"), lost[k]) << k;
    }
    EXPECT_EQ(doubleField(2, "grabStatus"), qerrLostSync);
    EXPECT_EQ(doubleField(1, "frameNumber"), static_cast<double>(static_cast<uint16_t>(ids[1])));
    // The failed frame's slice reads zero; the others hold their frame.
    const unsigned char *data = standInMatrixData(outputs[0]);
    EXPECT_EQ(data[0], static_cast<unsigned char>(ids[0]));
    EXPECT_EQ(data[12], static_cast<unsigned char>(ids[1]));
    EXPECT_EQ(data[24], 0);
    const std::string lostText = "tavik_grab: 2 frames were lost during the series.\n";
    ASSERT_NE(printed().find(lostText), std::string::npos) << printed();
    EXPECT_EQ(printed().find(lostText), printed().rfind(lostText));
    EXPECT_GT(printed().find(lostText), printed().find("tavik_grab: Failed to grab frame.\n"));
}

// 'Stream', false: one acquisition per frame, the stamps zero; 'Stream', true is the stream as without it.
TEST_F(StreamGatewayTest, StreamFalseGrabsOneAcquisitionPerFrame) {
    ASSERT_TRUE(callSeries(3, {{"Stream", false}}));
    EXPECT_EQ(callsOf("streamStart"), 0u);
    EXPECT_EQ(callsOf("grab"), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(wideField(k, "frameId"), 0u);
        EXPECT_EQ(wideField(k, "lostBefore"), 0u);
    }
    destroyOutputs();
    freshPlugin();
    framesOfTwelveBytes();
    ASSERT_TRUE(callSeries(3, {{"Stream", true}}));
    EXPECT_EQ(callsOf("streamStart"), 1u);
    EXPECT_EQ(wideField(2, "frameId"), 3u);
}

// A camera gone in the middle: the matrix keeps its three frames, the one never taken zero with the
// take's status, the end said once; the camera closed.
TEST_F(StreamGatewayTest, CameraGoneKeepsTheFramesTakenAndFailsTheRest) {
    driverScript.takeFailsFrom = 2;
    driverScript.takeStatus = qerrUnplugged;
    ASSERT_TRUE(callSeries(3));
    EXPECT_EQ(standInMatrixPages(outputs[0]), 3u);
    EXPECT_EQ(doubleField(1, "grabStatus"), 0);
    EXPECT_EQ(doubleField(2, "grabStatus"), qerrUnplugged);
    EXPECT_EQ(wideField(2, "frameId"), 0u);
    EXPECT_EQ(standInMatrixData(outputs[0])[24], 0);
    EXPECT_NE(printed().find("tavik_grab: Failed to take a frame from the stream: it ended after 2 of 3 frames.\n"),
              std::string::npos)
        << printed();
    EXPECT_EQ(callsOf("close"), 1u);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

// The console: a series' reports each with the stream's fields, one acquisition per frame with
// --no-stream as ever, and the exit status of a stream that ended early.
class StreamConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        framesOfTwelveBytes();
    }
    int run(std::vector<const char *> arguments) {
        arguments.insert(arguments.begin(), "tavik_grab");
        ConsoleOptions options;
        char error[consoleErrorSize];
        EXPECT_EQ(parseConsoleOptions(static_cast<int>(arguments.size()), arguments.data(), &options, error,
                                      sizeof error),
                  consoleRun)
            << error;
        const ConsoleHeap heap{calloc, free};
        testing::internal::CaptureStdout();
        int exitStatus = runConsoleGrabWith(&heap, &options);
        printed = std::regex_replace(testing::internal::GetCapturedStdout(), std::regex("@0x[0-9a-f]+\n"),
                                     "@<pointer>\n");
        return exitStatus;
    }
    static ReportedFrame reported(long long frameNumber) { return ReportedFrame{12, 0, 4, 3, 12, 8, frameNumber, 0, 0, 0}; }
    std::string printed;
};

TEST_F(StreamConsoleTest, SeriesReportsCarryTheStreamsFields) {
    driverScript.streamFrames = {{0, 0}, {0, 4}};
    EXPECT_EQ(run({"--quiet", "--frames", "2"}), exitFrameGrabbed);
    const FrameStamp first{1, 1000, 0};
    const FrameStamp second{6, 6000, 4};
    EXPECT_EQ(printed, "tavik_grab: 4 frames were lost during the series.\n" +
                           expectedConsoleReport(reported(1), "<pointer>", &first) +
                           expectedConsoleReport(reported(6), "<pointer>", &second));
}

TEST_F(StreamConsoleTest, NoStreamReportsAsEver) {
    EXPECT_EQ(run({"--quiet", "--frames", "2", "--no-stream"}), exitFrameGrabbed);
    EXPECT_EQ(callsOf("streamStart"), 0u);
    EXPECT_EQ(callsOf("grab"), 2u);
    EXPECT_EQ(printed.find("stream."), std::string::npos) << printed;
}

TEST_F(StreamConsoleTest, StreamEndedEarlyOrStopFailedIsExitThree) {
    driverScript.takeFailsFrom = 1;
    driverScript.takeStatus = qerrLostSync;
    EXPECT_EQ(run({"--quiet", "--frames", "2"}), exitGrabOrCloseFailed);
    EXPECT_NE(printed.find("No frame came from the stream within 20000 ms: it ended after 1 of 2 frames."),
              std::string::npos);
    resetScriptedDriver();
    framesOfTwelveBytes();
    driverScript.streamStopStatus = qerrCameraFault;
    EXPECT_EQ(run({"--quiet", "--frames", "2"}), exitGrabOrCloseFailed);
    EXPECT_NE(printed.find("tavik_grab: Failed to stop the camera's stream.\n"), std::string::npos) << printed;
}

#ifdef TAVIK_HAVE_FRAMEFILE
// The console's recording on the stream: the pages written on the writer's thread from the ring, in
// order, each with its stamp, the last one's close known; a stream that ends early finishes the file
// with every frame it took.
struct RecordedPage {
    unsigned char firstPixel;
    std::string description;
};
std::vector<RecordedPage> readPages(const std::string &path) {
    std::vector<RecordedPage> pages;
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return pages;
    }
    do {
        std::vector<unsigned char> row(static_cast<size_t>(TIFFScanlineSize(tiff)));
        TIFFReadScanline(tiff, row.data(), 0, 0);
        char *description = nullptr;
        TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description);
        // The first page's record is inside the OME-TIFF's XML, its quotes escaped.
        std::string text = description != nullptr ? description : "";
        text = std::regex_replace(text, std::regex("&quot;"), "\"");
        pages.push_back(RecordedPage{row.empty() ? static_cast<unsigned char>(0) : row[0], text});
    } while (TIFFReadDirectory(tiff) != 0);
    TIFFClose(tiff);
    return pages;
}

struct RecordingCase {
    const char *name;
    uint32_t frames;
    uint32_t takeFailsFrom;  // UINT32_MAX: none fails
    uint32_t pages;
    int exitStatus;
};
class StreamRecordingTest : public StreamConsoleTest, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(StreamRecordingTest, PagesWrittenFromTheRingInOrderWithTheirStamps) {
    const RecordingCase &c = GetParam();
    char folder[] = "/tmp/tavik_stream_recordingXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/frames.tif";
    driverScript.takeFailsFrom = c.takeFailsFrom;
    driverScript.takeStatus = qerrLostSync;
    driverScript.streamFrames.assign(c.frames, ScriptedStreamFrame{0, 0});
    driverScript.streamFrames[1] = ScriptedStreamFrame{0, 2};  // two frames lost before the second
    const std::string frames = std::to_string(c.frames);
    EXPECT_EQ(run({"--quiet", "--frames", frames.c_str(), "--save", path.c_str()}), c.exitStatus);
    EXPECT_EQ(driverRecord.buffersAtStart.size(), std::min<size_t>(c.frames, streamRingBuffers));
    EXPECT_LE(driverRecord.mostInFlight, size_t{streamRingBuffers});
    std::vector<RecordedPage> pages = readPages(path);
    ASSERT_EQ(pages.size(), c.pages) << printed;
    for (uint32_t k = 0; k < c.pages; ++k) {
        const uint64_t id = k == 0 ? 1 : k + 3;
        EXPECT_EQ(pages[k].firstPixel, static_cast<unsigned char>(id)) << k;
        const std::string stamp = "\"frameId\":" + std::to_string(id) + ",\"timeStampNs\":" + std::to_string(id * 1000) +
                                  ",\"lostBefore\":" + (k == 1 ? "2" : "0") + ",";
        EXPECT_NE(pages[k].description.find(stamp), std::string::npos) << pages[k].description;
        const bool last = k + 1 == c.pages;
        EXPECT_EQ(pages[k].description.find("\"closeStatus\":null") == std::string::npos, last)
            << k << ": only the last page waits for the close";
    }
    EXPECT_NE(printed.find("tavik_grab: 2 frames were lost during the recording.\n"), std::string::npos) << printed;
    unlink(path.c_str());
    rmdir(folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamRecordingTest,
                         ::testing::Values(RecordingCase{"Whole", 40, UINT32_MAX, 40, exitFrameGrabbed},
                                           RecordingCase{"Short", 3, UINT32_MAX, 3, exitFrameGrabbed},
                                           RecordingCase{"EndedByATimeout", 40, 25, 25, exitGrabOrCloseFailed}),
                         [](const ::testing::TestParamInfo<RecordingCase> &info) { return std::string(info.param.name); });
#endif

}  // namespace
