// The grab sequence on a driver's stream, against the scripted driver with its stream exported: the
// slices and the ring, every way a stream ends, failed and lost frames, buffers lent and handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "capture_sink.h"
#include "frame_handback.h"
#include "grab_sequence.h"
#include "grab_texts.h"
#include "scripted_driver.h"

namespace {

using Calls = std::vector<std::string>;

std::vector<size_t> allocationRequests;

void *recordingAlloc(void *, size_t byteCount) {
    allocationRequests.push_back(byteCount);
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void failKeeping(void *, const char *message) {
    captureSink("%s", message);
}

size_t countOf(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

size_t callsOf(const char *name) {
    return static_cast<size_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), name));
}

// One camera; each frame of 4 bytes filled with the low byte of its frame number (its id's low 16 bits).
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetScriptedDriver();
        capturedText.clear();
        allocationRequests.clear();
        driverScript.imageSize = 4;
        driverScript.onGrab = [](CameraFrame *f) {
            std::memset(f->pBuffer, static_cast<unsigned char>(f->frameNumber), 4);
            f->width = 2;
            f->height = 2;
            f->bits = 8;
        };
        frontEnd.sink = captureSink;
        frontEnd.allocZeroed = recordingAlloc;
        frontEnd.fail = failKeeping;
        frontEnd.context = &outcome;
    }
    void TearDown() override { free(outcome.buffer); }

    // A series of frameCount frames, its records, statuses (-9 until written) and stamps the test's.
    bool runSeries(uint32_t frameCount) {
        frames.assign(frameCount, CameraFrame{});
        statuses.assign(frameCount, -9);
        stamps.assign(frameCount, FrameStamp{7, 7, 7});
        request.frameCount = frameCount;
        request.grabStatuses = statuses.data();
        request.frameStamps = stamps.data();
        return runGrabSequence(&frontEnd, &request, frames.data(), &outcome);
    }
    const unsigned char *slice(uint32_t k) const { return static_cast<const unsigned char *>(outcome.buffer) + 4 * k; }

    GrabFrontEnd frontEnd{};
    GrabRequest request{};
    GrabOutcome outcome{};
    std::vector<CameraFrame> frames;
    std::vector<QCam_Err> statuses;
    std::vector<FrameStamp> stamps;
};

// A series of 20: its own slices of the one block, the first 16 given at the start, each next one
// queued as a frame is taken, every frame handed back in its own slice with its stamp.
TEST_F(StreamTest, SeriesTakesItsOwnSlicesInOrderWithSixteenInFlight) {
    ASSERT_TRUE(runSeries(20));
    Calls expected{"load", "list", "open", "info", "streamStart"};
    for (int k = 0; k < 20; ++k) {
        expected.push_back("streamTake");
        if (k < 4) {
            expected.push_back("streamQueue");
        }
    }
    expected.push_back("streamStop");
    expected.push_back("close");
    EXPECT_EQ(driverRecord.calls, expected);
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{80}));
    EXPECT_EQ(driverRecord.streamBufferSize, 4u);
    std::vector<const void *> slices;
    for (uint32_t k = 0; k < 20; ++k) {
        slices.push_back(slice(k));
    }
    EXPECT_EQ(driverRecord.buffersAtStart, std::vector<const void *>(slices.begin(), slices.begin() + 16));
    EXPECT_EQ(driverRecord.buffersQueued, std::vector<const void *>(slices.begin() + 16, slices.end()));
    EXPECT_EQ(driverRecord.buffersTaken, slices);
    EXPECT_EQ(driverRecord.mostInFlight, 16u);
    for (uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(frames[k].pBuffer, slices[k]);
        EXPECT_EQ(frames[k].bufferSize, 4u);
        EXPECT_EQ(frames[k].width, 2);
        EXPECT_EQ(slice(k)[3], k + 1) << "frame " << k << " is not in its own slice";
        EXPECT_EQ(statuses[k], 0);
        EXPECT_EQ(stamps[k].frameId, k + 1);
        EXPECT_EQ(stamps[k].timeStampNs, (k + 1) * 1000u);
        EXPECT_EQ(stamps[k].lostBefore, 0u);
    }
    EXPECT_TRUE(outcome.streamed);
    EXPECT_EQ(outcome.streamEnd, streamRanToEnd);
    EXPECT_EQ(outcome.streamStatus, 0);
    EXPECT_EQ(outcome.framesGrabbed, 20u);
    EXPECT_EQ(outcome.failedGrabs, 0u);
    EXPECT_EQ(outcome.lostFrames, 0u);
    EXPECT_EQ(capturedText.find("lost"), std::string::npos);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

// Which path a request takes: the stream for a series or a recording, one acquisition per frame for
// one frame and wherever it is asked; the camera opened once, its settings applied before the
// image-size query and the start, and closed once.
struct PathCase {
    const char *name;
    uint32_t frameCount;
    bool reuseOneFrameBuffer;
    bool oneAcquisitionPerFrame;
    const char *settings;
    Calls calls;
};
class PathTest : public StreamTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, StreamsWhereItShouldAndGrabsOtherwise) {
    const PathCase &c = GetParam();
    request.reuseOneFrameBuffer = c.reuseOneFrameBuffer;
    request.oneAcquisitionPerFrame = c.oneAcquisitionPerFrame;
    request.settings = c.settings;
    ASSERT_TRUE(runSeries(c.frameCount));
    EXPECT_EQ(driverRecord.calls, c.calls);
    const bool streamed = callsOf("streamStart") == 1;
    EXPECT_EQ(outcome.streamed, streamed);
    EXPECT_EQ(driverRecord.cameraOpenAtStreamStart, streamed);
    for (uint32_t k = 0; k < c.frameCount; ++k) {
        EXPECT_EQ(statuses[k], 0);
        EXPECT_EQ(stamps[k].frameId, streamed ? k + 1 : 0u) << "off the stream a frame's id is 0: unknown";
        EXPECT_EQ(stamps[k].timeStampNs, streamed ? (k + 1) * 1000u : 0u);
    }
}

const Calls streamOfThree{"load",       "list",       "open",       "info",       "streamStart", "streamTake",
                          "streamTake", "streamTake", "streamStop", "close"};
INSTANTIATE_TEST_SUITE_P(
    Cases, PathTest,
    ::testing::Values(
        PathCase{"Series", 3, false, false, nullptr, streamOfThree},
        PathCase{"Recording", 3, true, false, nullptr, streamOfThree},
        PathCase{"SeriesWithSettings", 2, false, false, "Gain=2",
                 {"load", "list", "open", "settings", "info", "streamStart", "streamTake", "streamTake", "streamStop",
                  "close"}},
        PathCase{"OneFrame", 1, false, false, nullptr, {"load", "list", "open", "info", "grab", "close"}},
        PathCase{"SeriesOneAcquisitionPerFrame", 3, false, true, nullptr,
                 {"load", "list", "open", "info", "grab", "grab", "grab", "close"}},
        PathCase{"RecordingOneAcquisitionPerFrame", 3, true, true, nullptr,
                 {"load", "list", "open", "info", "grab", "grab", "grab", "close"}}),
    [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

// Every way a series' stream ends, of 20 frames: the stream stopped (unless it never started), the
// camera closed once, the frames taken handed back, those never taken failed with the status that
// ended it (their slices zero, their stamps zero), and the end said once.
bool stopAtTwo(void *, const TakenFrame *taken) {
    return taken->index != 2;
}
struct EndCase {
    const char *name;
    std::function<void()> script;
    GrabStreamEnd end;
    QCam_Err status;   // outcome.streamStatus
    uint32_t taken;
    bool stopped;      // the hook stopped the series
    std::string text;  // said once, the stream's end and its stop; empty: nothing said of the stream
};
class StreamEndTest : public StreamTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StreamEndTest, StopsClosesAndHandsBackWhatWasTaken) {
    const EndCase &c = GetParam();
    c.script();
    if (c.stopped) {
        request.afterFrame = stopAtTwo;
    }
    ASSERT_TRUE(runSeries(20));
    EXPECT_EQ(outcome.end, grabFrameHandedBack);
    EXPECT_TRUE(outcome.streamed);
    EXPECT_EQ(outcome.streamEnd, c.end);
    EXPECT_EQ(outcome.streamStatus, c.status);
    EXPECT_EQ(outcome.stopped, c.stopped);
    EXPECT_EQ(callsOf("streamStart"), 1u);
    EXPECT_EQ(callsOf("streamStop"), c.end == streamStartFailed ? 0u : 1u);
    EXPECT_EQ(callsOf("close"), 1u);
    EXPECT_EQ(driverRecord.calls.back(), "close");
    EXPECT_EQ(callsOf("grab"), 0u);
    EXPECT_FALSE(driverRecord.cameraOpen);
    EXPECT_FALSE(driverRecord.streaming);
    if (!c.text.empty()) {
        EXPECT_EQ(countOf(capturedText, c.text), 1u) << capturedText;
    } else {
        EXPECT_EQ(capturedText.find("stream"), std::string::npos) << capturedText;
    }
    EXPECT_EQ(capturedText.find("lost"), std::string::npos);
    for (uint32_t k = 0; k < c.taken; ++k) {
        EXPECT_EQ(statuses[k], 0) << k;
        EXPECT_EQ(stamps[k].frameId, k + 1) << k;
        EXPECT_EQ(slice(k)[0], k + 1) << k;
    }
    const bool untakenFail = c.end != streamRanToEnd && c.end != streamStopFailed;
    for (uint32_t k = c.taken; k < 20; ++k) {
        if (untakenFail) {
            EXPECT_EQ(statuses[k], c.status) << k;
            EXPECT_EQ(stamps[k].frameId, 0u) << k;
            EXPECT_EQ(stamps[k].lostBefore, 0u) << k;
            EXPECT_EQ(frames[k].pBuffer, slice(k));
            EXPECT_EQ(frames[k].width, 0) << k << ": a frame never taken has a record nobody filled";
            EXPECT_TRUE(std::all_of(slice(k), slice(k) + 4, [](unsigned char b) { return b == 0; })) << k;
        } else {
            EXPECT_EQ(statuses[k], -9) << k << " was never grabbed and is left as it was";
        }
    }
    EXPECT_EQ(outcome.framesGrabbed, untakenFail ? 20u : c.taken);
    EXPECT_EQ(outcome.failedGrabs, untakenFail ? 20u - c.taken : 0u);
    EXPECT_EQ(outcome.grabStatus, untakenFail ? c.status : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, StreamEndTest,
    ::testing::Values(
        EndCase{"StartFails", [] { driverScript.streamStartStatus = qerrCameraFault; }, streamStartFailed,
                qerrCameraFault, 0, false,
                "QCam_Err: qerrCameraFault\ntavik_grab: Failed to start the camera's stream.\n"},
        EndCase{"TakeFails",
                [] {
                    driverScript.takeFailsFrom = 2;
                    driverScript.takeStatus = qerrStreamFault;
                },
                streamTakeFailed, qerrStreamFault, 2, false,
                "QCam_Err: qerrStreamFault\ntavik_grab: Failed to take a frame from the stream: it ended after 2 of 20 "
                "frames.\n"},
        EndCase{"TimedOut",
                [] {
                    driverScript.takeFailsFrom = 5;
                    driverScript.takeStatus = qerrLostSync;
                },
                streamTimedOut, qerrLostSync, 5, false,
                "QCam_Err: qerrLostSync\ntavik_grab: No frame came from the stream within 20000 ms: it ended after 5 "
                "of 20 frames.\n"},
        // A camera gone answers every later call at once, its stop too.
        EndCase{"CameraGone",
                [] {
                    driverScript.takeFailsFrom = 3;
                    driverScript.takeStatus = qerrUnplugged;
                    driverScript.streamStopStatus = qerrUnplugged;
                },
                streamTakeFailed, qerrUnplugged, 3, false,
                "QCam_Err: qerrUnplugged\ntavik_grab: Failed to take a frame from the stream: it ended after 3 of 20 "
                "frames.\nQCam_Err: qerrUnplugged\ntavik_grab: Failed to stop the camera's stream.\n"},
        EndCase{"QueueFails", [] { driverScript.queueFailsAt = 1; }, streamQueueFailed, qerrStreamFault, 2, false,
                "QCam_Err: qerrStreamFault\ntavik_grab: Failed to give the stream a buffer: it ended after 2 of 20 "
                "frames.\n"},
        // A buffer other than the one queued first is never taken for the frame's: a driver fault.
        EndCase{"BufferOutOfTurn", [] { driverScript.outOfTurnAt = 1; }, streamWrongBuffer, qerrDriverFault, 1,
                false, "tavik_grab: The driver handed back a buffer out of turn: the stream ended after 1 of 20 frames.\n"},
        EndCase{"StopFails", [] { driverScript.streamStopStatus = qerrCameraFault; }, streamStopFailed,
                qerrCameraFault, 20, false, "QCam_Err: qerrCameraFault\ntavik_grab: Failed to stop the camera's stream.\n"},
        EndCase{"HookStops", [] {}, streamRanToEnd, 0, 3, true, ""}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

// A frame the stream says failed goes on as a failed grab does (its status kept and said, its slice
// the front end's to zero); the frames lost before each are in its stamp, their total in the outcome,
// said once after the stop in the words of a series or a recording.
struct LostCase {
    const char *name;
    bool recording;
    std::vector<ScriptedStreamFrame> frames;
    uint64_t lost;
    const char *text;  // said once, or empty: nothing said of lost frames
};
class LostFramesTest : public StreamTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostFramesTest, CountedInEachStampAndSaidOnce) {
    const LostCase &c = GetParam();
    driverScript.streamFrames = c.frames;
    const uint32_t count = static_cast<uint32_t>(c.frames.size());
    std::vector<TakenFrame> seen;
    request.reuseOneFrameBuffer = c.recording;
    request.afterFrame = [](void *context, const TakenFrame *taken) {
        static_cast<std::vector<TakenFrame> *>(context)->push_back(*taken);
        return true;
    };
    request.afterFrameContext = &seen;
    ASSERT_TRUE(runSeries(count));
    ASSERT_EQ(seen.size(), count);
    uint64_t id = 0;
    uint32_t failed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        id += c.frames[k].lostBefore + 1;
        EXPECT_EQ(seen[k].index, k);
        EXPECT_EQ(seen[k].status, c.frames[k].status);
        EXPECT_EQ(statuses[k], c.frames[k].status);
        EXPECT_EQ(seen[k].stamp.frameId, id);
        EXPECT_EQ(stamps[k].frameId, id);
        EXPECT_EQ(seen[k].stamp.lostBefore, c.frames[k].lostBefore);
        EXPECT_FALSE(seen[k].bufferLent) << "nothing is lent without a handBack";
        failed += c.frames[k].status != 0 ? 1 : 0;
    }
    EXPECT_EQ(outcome.failedGrabs, failed);
    EXPECT_EQ(countOf(capturedText, "tavik_grab: Failed to grab frame.\n"), failed);
    EXPECT_EQ(outcome.lostFrames, c.lost);
    if (*c.text != '\0') {
        EXPECT_EQ(countOf(capturedText, c.text), 1u);
    }
    EXPECT_EQ(countOf(capturedText, "lost during"), *c.text != '\0' ? 1u : 0u) << capturedText;
    EXPECT_EQ(outcome.streamEnd, streamRanToEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostFramesTest,
    ::testing::Values(LostCase{"SeriesLostAndFailed",
                               false,
                               {{0, 0}, {qerrLostSync, 0}, {0, 3}, {0, 0}, {qerrBlackFill, 9}},
                               12,
                               "QCam_Err: qerrBlackFill\ntavik_grab: Failed to grab frame.\n"
                               "tavik_grab: 12 frames were lost during the series.\n"},
                      LostCase{"RecordingOneLost", true, {{0, 0}, {0, 1}, {0, 0}}, 1,
                               "tavik_grab: 1 frame was lost during the recording.\n"},
                      LostCase{"NoneLost", false, {{0, 0}, {qerrLostSync, 0}}, 0, ""}),
    [](const ::testing::TestParamInfo<LostCase> &info) { return std::string(info.param.name); });

// A recording's memory is its ring's whatever its length: one block of min(N, 8) frames, asked once,
// each buffer queued again once its frame is seen, the frames handed on in the order they came.
class RingTest : public StreamTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RingTest, AsksTheRingOnlyAndUsesItsBuffersInTurn) {
    const uint32_t count = GetParam();
    const uint32_t ring = std::min<uint32_t>(count, streamRingBuffers);
    struct Seen {
        std::vector<const void *> buffers;
        uint32_t wrongPixels = 0;
    } seen;
    request.reuseOneFrameBuffer = true;
    request.afterFrame = [](void *context, const TakenFrame *taken) {
        Seen *s = static_cast<Seen *>(context);
        s->buffers.push_back(taken->frame->pBuffer);
        const unsigned char *pixels = static_cast<const unsigned char *>(taken->frame->pBuffer);
        s->wrongPixels += pixels[3] != static_cast<unsigned char>(taken->stamp.frameId) ? 1 : 0;
        return true;
    };
    request.afterFrameContext = &seen;
    ASSERT_TRUE(runSeries(count));
    EXPECT_EQ(allocationRequests, (std::vector<size_t>{size_t{4} * ring}));
    EXPECT_EQ(outcome.bufferBytes, size_t{4} * ring);
    EXPECT_EQ(frames[0].pBuffer, outcome.buffer);
    ASSERT_EQ(seen.buffers.size(), count);
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT_EQ(seen.buffers[k], slice(k % ring)) << k;
    }
    EXPECT_EQ(seen.wrongPixels, 0u);
    EXPECT_EQ(driverRecord.buffersAtStart.size(), ring);
    EXPECT_EQ(driverRecord.buffersQueued.size(), count - ring) << "each queued again only while frames are left";
    EXPECT_EQ(driverRecord.mostInFlight, ring);
    EXPECT_EQ(outcome.framesGrabbed, count);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RingTest, ::testing::Values(2u, 8u, 100u, 10000u));

// A recording with a handBack lends each buffer to the hook, which hands it back later, here from a
// writer thread of its own after a while: the stream queues each again as it comes back and, with no
// buffer left to queue, waits for one rather than taking with none (the scripted take would then
// answer qerrLostSync and end the stream).
struct LendingWriter {
    FrameHandBack *handBack;
    std::deque<void *> kept;
    std::vector<std::thread> threads;
    uint32_t lentSeen = 0;
    uint32_t keepAtMost;  // buffers kept in the hook before the oldest goes to a thread to hand back
};
bool lendToTheWriter(void *context, const TakenFrame *taken) {
    LendingWriter *writer = static_cast<LendingWriter *>(context);
    writer->lentSeen += taken->bufferLent ? 1 : 0;
    writer->kept.push_back(taken->frame->pBuffer);
    while (writer->kept.size() > writer->keepAtMost) {
        void *buffer = writer->kept.front();
        writer->kept.pop_front();
        FrameHandBack *handBack = writer->handBack;
        writer->threads.emplace_back([handBack, buffer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            handBackFrameBuffer(handBack, buffer);
        });
    }
    return true;
}

class LendingTest : public StreamTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(LendingTest, BuffersHandedBackFromAnotherThreadAreQueuedAgain) {
    LendingWriter writer{createFrameHandBack(streamRingBuffers), {}, {}, 0, GetParam()};
    ASSERT_NE(writer.handBack, nullptr);
    request.reuseOneFrameBuffer = true;
    request.handBack = writer.handBack;
    request.afterFrame = lendToTheWriter;
    request.afterFrameContext = &writer;
    ASSERT_TRUE(runSeries(40));
    for (std::thread &thread : writer.threads) {
        thread.join();
    }
    EXPECT_EQ(outcome.streamEnd, streamRanToEnd) << capturedText;
    EXPECT_EQ(outcome.framesGrabbed, 40u);
    EXPECT_EQ(writer.lentSeen, 40u);
    EXPECT_EQ(callsOf("streamTake"), 40u);
    // Every buffer queued after the start is one the writer handed back, none twice at once.
    EXPECT_EQ(driverRecord.buffersQueued.size(), 40u - streamRingBuffers);
    EXPECT_LE(driverRecord.mostInFlight, size_t{streamRingBuffers});
    for (size_t k = 0; k < driverRecord.buffersTaken.size(); ++k) {
        const void *buffer = driverRecord.buffersTaken[k];
        EXPECT_GE(buffer, outcome.buffer);
        EXPECT_LT(buffer, static_cast<const void *>(slice(streamRingBuffers)));
    }
    releaseFrameHandBack(writer.handBack);
}

// Kept 0 (each handed back at once, by a thread), 3, and all but one of the ring: the stream waits.
INSTANTIATE_TEST_SUITE_P(KeptInTheHook, LendingTest, ::testing::Values(0u, 3u, 7u));

// A stream's run with every text at its widest (ten cameras of the widest numbers, every frame
// failed with an unknown status, the most frames lost, a take failing, the stop and the close too):
// what the sinks print stays within the bounds the front ends' keepers are sized from.
size_t sinkCalls = 0;
int countingSink(const char *format, ...) {
    ++sinkCalls;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    capturedText += text;
    return 0;
}

TEST_F(StreamTest, EveryTextAtItsWidestFitsTheTextBounds) {
    frontEnd.sink = countingSink;
    sinkCalls = 0;
    CameraListEntry widest{};
    widest.cameraId = widest.cameraType = widest.uniqueId = INT32_MIN;
    driverScript.cameraCount = 0x80000000u;
    driverScript.entries.assign(qcamListCapacity, widest);
    driverScript.streamFrames = {{INT32_MIN, UINT64_MAX}, {INT32_MIN, 5}};
    driverScript.takeFailsFrom = 2;
    driverScript.takeStatus = INT32_MIN;
    driverScript.streamStopStatus = INT32_MIN;
    driverScript.closeStatus = INT32_MIN;
    ASSERT_TRUE(runSeries(3));
    EXPECT_EQ(outcome.lostFrames, UINT64_MAX) << "the total stops at the most it can say";
    EXPECT_NE(capturedText.find("18446744073709551615 frames were lost during the series."), std::string::npos);
    EXPECT_NE(capturedText.find("Failed to stop the camera's stream."), std::string::npos);
    EXPECT_NE(capturedText.find("Failed to close camera."), std::string::npos);
    EXPECT_LE(capturedText.size(), grabTextBytesBound(3));
    EXPECT_LE(sinkCalls, grabTextCountBound(3));
}

}  // namespace

namespace {

// A handBack without a hook lends nothing: no hook could give a buffer back, so the ring is queued
// again as without one.
TEST_F(StreamTest, AHandBackWithoutAHookLendsNothing) {
    FrameHandBack *handBack = createFrameHandBack(streamRingBuffers);
    ASSERT_NE(handBack, nullptr);
    request.reuseOneFrameBuffer = true;
    request.handBack = handBack;
    ASSERT_TRUE(runSeries(20));
    EXPECT_EQ(outcome.streamEnd, streamRanToEnd);
    EXPECT_EQ(outcome.framesGrabbed, 20u);
    EXPECT_EQ(driverRecord.buffersQueued.size(), 20u - streamRingBuffers);
    releaseFrameHandBack(handBack);
}

}  // namespace
