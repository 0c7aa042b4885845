// The plug-in's sessions in the stand-in host, on the scripted driver's stream: one open for every
// call on its handle, a handle closed, unknown or of an earlier load, every session closed at the
// unload, the session's refusals, and the host ending a call at each of its allocations, which leaves
// the session as it was: open, its stream and its ring as before, nothing of ours held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera_session.h"
#include "counting_pixel_memory.h"
#include "gateway_fixture.h"
#include "scripted_driver.h"
#include "session_handles.h"
#include "stand_in_host.h"

namespace {

// The frames the stream gives in all: takes after them find none, as a camera between frames.
std::atomic<uint32_t> framesAllowed{0};

size_t callsOf(const char *name) {
    return static_cast<size_t>(std::count(driverRecord.calls.begin(), driverRecord.calls.end(), name));
}

// An input: a name or text, or a number.
struct Input {
    const char *text;
    double number;
};
Input text(const char *value) {
    return Input{value, 0};
}
Input number(double value) {
    return Input{nullptr, value};
}

// Frames of 2 x 2 pixels of 8 bits, every byte the frame's number; the stream gives framesAllowed.
class SessionGatewayTest : public GatewayFixture {
protected:
    void SetUp() override {
        GatewayFixture::SetUp();
        framesAllowed = 0;
        driverScript.imageSize = 4;
        driverScript.cameraCount = 2;
        driverScript.entries = {CameraListEntry{1, 0, 170000, 0, {}}, CameraListEntry{2, 0, 170001, 0, {}}};
        driverScript.onGrab = [](CameraFrame *frame) {
            std::memset(frame->pBuffer, static_cast<unsigned char>(frame->frameNumber), 4);
            frame->width = 2;
            frame->height = 2;
            frame->bits = 8;
        };
        driverScript.takeStatus = qerrLostSync;
        driverScript.onTake = [](uint32_t take) {
            const bool frameDue = driverRecord.buffersTaken.size() < framesAllowed;
            driverScript.takeFailsFrom = frameDue ? UINT32_MAX : take;
            if (!frameDue) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
    }
    void TearDown() override {
        standInUnloadPlugin();
        EXPECT_EQ(openCameraSessionCount(), 0u);
        EXPECT_EQ(pixelMemoryCount.live, 0) << "memory of ours left after the unload";
        GatewayFixture::TearDown();
    }

    bool call(std::vector<Input> given, int outputCount = 1) {
        destroyOutputs();
        std::vector<mxArray *> inputs;
        for (const Input &input : given) {
            inputs.push_back(input.text != nullptr ? standInCreateString(input.text) : standInCreateDouble(input.number));
        }
        bool returned = standInCallGateway(mexFunction, outputCount, outputs, static_cast<int>(inputs.size()),
                                           const_cast<const mxArray **>(inputs.data())) != 0;
        for (mxArray *input : inputs) {
            standInDestroyMatrix(input);
        }
        return returned;
    }
    double open(double camera = 1) {
        EXPECT_TRUE(call({text("Open"), text("Camera"), number(camera), text("Quiet"), number(1)}))
            << record().errorText;
        double handle = standInScalarValue(outputs[0]);
        destroyOutputs();
        return handle;
    }
    bool onSession(double handle, std::vector<Input> given, int outputCount = 1) {
        given.insert(given.begin(), {text("Session"), number(handle)});
        return call(given, outputCount);
    }
    std::string error() { return record().errorIdentifier; }

    // Starts the stream of a ring of 4 and waits until it delivered count frames.
    void streamFrames(double handle, uint32_t count) {
        ASSERT_TRUE(onSession(handle, {text("Start"), text("Ring"), number(4)})) << record().errorText;
        framesAllowed = count;
        CameraSession *session = sessionOfHandle(static_cast<uint64_t>(handle));
        ASSERT_NE(session, nullptr);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        SessionStreamState state{};
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cameraSessionStreamState(session, &state);
        } while (state.delivered < count && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(state.delivered, count);
    }
    SessionStreamState stateOf(double handle) {
        SessionStreamState state{};
        cameraSessionStreamState(sessionOfHandle(static_cast<uint64_t>(handle)), &state);
        return state;
    }
    // The frame numbers of the frames a 'GetData' returned, read from their first bytes.
    std::vector<int> framesIn(const mxArray *frames) {
        std::vector<int> numbers;
        for (size_t page = 0; page < standInMatrixPages(frames); ++page) {
            numbers.push_back(standInMatrixData(frames)[4 * page]);
        }
        return numbers;
    }
};

// One open serves every call on its handle; the close closes it, and the handle names nothing after.
TEST_F(SessionGatewayTest, OneOpenServesEveryCallAndTheCloseEndsTheHandle) {
    const double handle = open();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(handle, static_cast<double>(static_cast<uint64_t>(handle))) << "a whole number";
    ASSERT_TRUE(onSession(handle, {text("Quiet"), number(1)}, 2));
    EXPECT_EQ(standInMatrixRows(outputs[0]), 2u);
    EXPECT_EQ(standInScalarValue(standInStructField(outputs[1], 11)), 170000) << "uniqueId of the session's camera";
    ASSERT_TRUE(onSession(handle, {text("Frames"), number(3), text("Quiet"), number(1)}));
    EXPECT_EQ(standInMatrixPages(outputs[0]), 3u);
    streamFrames(handle, 3);
    ASSERT_TRUE(onSession(handle, {text("GetData"), number(2)}, 3));
    EXPECT_EQ(framesIn(outputs[0]), (std::vector<int>{1, 2})) << "the stream's oldest first";
    EXPECT_EQ(standInScalarValue(standInStructField(outputs[2], 1)), 3) << "the state: delivered";
    ASSERT_TRUE(onSession(handle, {text("Peek")}));
    EXPECT_EQ(standInMatrixData(outputs[0])[0], 3) << "the newest";
    ASSERT_TRUE(onSession(handle, {text("Stop")}));
    EXPECT_EQ(standInScalarValue(standInStructField(outputs[0], 0)), 0) << "not running";
    EXPECT_EQ(callsOf("open"), 1u);
    ASSERT_TRUE(onSession(handle, {text("Close")}, 0));
    EXPECT_EQ(callsOf("close"), 1u);
    EXPECT_FALSE(driverRecord.cameraOpen);

    const size_t driverCalls = driverRecord.calls.size();
    for (const std::vector<Input> &afterClose :
         {std::vector<Input>{}, {text("Close")}, {text("Peek")}, {text("Start")}, {text("GetData"), number(1)}}) {
        EXPECT_FALSE(onSession(handle, afterClose, 0));
        EXPECT_EQ(error(), "tavik_grab:badSession");
        EXPECT_STREQ(record().errorText, "tavik_grab: No such camera session: it was closed, or never opened.\n");
    }
    EXPECT_FALSE(onSession(handle + 1, {}));
    EXPECT_EQ(error(), "tavik_grab:badSession") << "a handle never given";
    EXPECT_EQ(driverRecord.calls.size(), driverCalls) << "a bad handle calls nothing of the driver";
}

// The unload (clear, the host's exit) stops every stream and closes every camera; a handle of the
// load before names nothing of the next, whose first handle is another.
TEST_F(SessionGatewayTest, TheUnloadClosesEverySessionAndItsHandlesNameNothingAfter) {
    const double first = open(1);
    const double second = open(2);
    EXPECT_NE(first, second);
    streamFrames(first, 2);
    EXPECT_EQ(openCameraSessionCount(), 2u);
    EXPECT_EQ(standInUnloadPlugin(), 1);
    EXPECT_EQ(openCameraSessionCount(), 0u);
    EXPECT_EQ(callsOf("open"), 2u);
    EXPECT_EQ(callsOf("close"), 2u);
    EXPECT_EQ(callsOf("streamStart"), callsOf("streamStop"));
    EXPECT_FALSE(driverRecord.streaming);
    EXPECT_EQ(pixelMemoryCount.live, 0);
    EXPECT_FALSE(onSession(first, {}));
    EXPECT_EQ(error(), "tavik_grab:badSession");
    const double again = open(1);
    EXPECT_NE(again, first);
    EXPECT_NE(again, second);
}

// A call of a session's refused inputs: a one-line reason, before the handle is looked up.
TEST_F(SessionGatewayTest, RefusedInputsCallNothing) {
    const struct {
        std::vector<Input> inputs;
        const char *message;
    } refusals[] = {
        {{text("Open"), text("Frames"), number(2)},
         "'Open' takes 'Camera', 'UniqueId', 'Settings' and 'Quiet' alone: give 'Frames' in a call on the session it "
         "returns."},
        {{text("Peek")}, "'Peek' goes with 'Session', H: the handle that 'Open' returned."},
        {{text("Session"), number(0)}, "'Session' takes the handle that 'Open' returned."},
        {{text("Session"), number(7), text("GetData"), number(0)},
         "'GetData' takes a whole number of frames from 1 to 4096."},
        {{text("Session"), number(7), text("Get"), number(1)}, "'Get' takes a feature's name, as 'ExposureTime'."},
        {{text("Session"), number(7), text("Set"), number(1)},
         "'Set' takes a struct of feature names and values, struct('ExposureTime', 5000), or a text "
         "'ExposureTime=5000 Gain=2'."},
        {{text("Session"), number(7), text("Stop"), text("Layout"), text("image")},
         "'Stop' is a call of its own on a session: give 'Layout' without 'Stop'."},
    };
    for (const auto &refusal : refusals) {
        EXPECT_FALSE(call(refusal.inputs));
        EXPECT_EQ(error(), "tavik_grab:badArgument");
        EXPECT_EQ(std::string(record().errorText), std::string("tavik_grab: ") + refusal.message + "\n");
        EXPECT_TRUE(driverRecord.calls.empty());
    }
}

// A driver without the feature functions answers so for each, the session open and usable after.
TEST_F(SessionGatewayTest, FeaturesOfADriverWithoutThemAreNotSupported) {
    const double handle = open();
    for (const std::vector<Input> &featureCall : {std::vector<Input>{text("Get"), text("Gain")}, {text("Features")},
                                                  {text("Trigger")}}) {
        EXPECT_FALSE(onSession(handle, featureCall, 0));
        EXPECT_EQ(error(), "tavik_grab:featureNotSupported");
    }
    EXPECT_TRUE(onSession(handle, {text("Quiet"), number(1)}));
}

// The host ends the call at each of its allocations in turn (as it does when memory runs out): the
// session stays open, its stream runs on with the frames its ring held, nothing of ours is left
// held after the next call, and the call, given every allocation, does what it should.
struct EndedCall {
    const char *name;
    std::vector<Input> inputs;  // after 'Session', h
    int outputCount;
    bool streaming;             // a stream of 3 frames in a ring of 4 runs first
};

void PrintTo(const EndedCall &ended, std::ostream *out) {
    *out << ended.name;
}

class HostEndsASessionCallTest : public SessionGatewayTest, public ::testing::WithParamInterface<EndedCall> {};

TEST_P(HostEndsASessionCallTest, LeavesTheSessionAsItWas) {
    const EndedCall &ended = GetParam();
    const double handle = open();
    if (ended.streaming) {
        streamFrames(handle, 3);
    } else {
        framesAllowed = UINT32_MAX;  // a series' stream gives its frames, not a wait of its whole timeout
    }
    int endedCalls = 0;
    for (int granted = 0; granted < 100; ++granted) {
        SCOPED_TRACE("the host runs out after " + std::to_string(granted) + " allocations");
        standInRunOutAfter(granted);
        std::vector<Input> inputs = ended.inputs;
        bool returned = onSession(handle, inputs, ended.outputCount);
        standInRunOutAfter(-1);
        if (returned) {
            EXPECT_NE(outputs[0], untouched);
            break;
        }
        ++endedCalls;
        EXPECT_EQ(record().ranOutOfMemory, 1);
        EXPECT_EQ(record().strayMatrices, 0);
        EXPECT_EQ(outputs[0], untouched);
        EXPECT_TRUE(driverRecord.cameraOpen);
        ASSERT_NE(sessionOfHandle(static_cast<uint64_t>(handle)), nullptr) << "the session is open";
        if (ended.streaming) {
            const SessionStreamState state = stateOf(handle);
            EXPECT_TRUE(state.running);
            EXPECT_EQ(state.inRing, 3u) << "the ring's frames are where they were";
            EXPECT_EQ(state.delivered, 3u);
        }
    }
    EXPECT_GT(endedCalls, 0) << "the call allocates nothing of the host";
    // The frames left in the ring: those the whole call after the ended ones has not taken.
    const bool took = ended.inputs[0].text == std::string("GetData");
    if (ended.streaming && ended.inputs[0].text != std::string("Stop")) {
        const SessionStreamState state = stateOf(handle);
        EXPECT_EQ(state.inRing, took ? 1u : 3u);
        ASSERT_TRUE(onSession(handle, {text("GetData"), number(state.inRing)}));
        EXPECT_EQ(framesIn(outputs[0]).front(), took ? 3 : 1) << "the ring's frames in order, none lost";
        ASSERT_TRUE(onSession(handle, {text("Stop")}));
    }
    ASSERT_TRUE(onSession(handle, {text("Quiet"), number(1)})) << "a grab after it";
    EXPECT_EQ(pixelMemoryCount.live, 0) << "memory of ours held after a whole call";
}

const EndedCall endedCalls[] = {
    {"Grab", {text("Quiet"), number(1)}, 2, false},
    {"Series", {text("Frames"), number(2), text("Layout"), text("image"), text("Quiet"), number(1)}, 2, false},
    {"Peek", {text("Peek")}, 3, true},
    {"PeekUpright", {text("Peek"), text("Layout"), text("image")}, 2, true},
    {"GetData", {text("GetData"), number(2)}, 3, true},
    {"GetDataUpright", {text("GetData"), number(2), text("Layout"), text("image")}, 1, true},
    {"Stop", {text("Stop")}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(EachCall, HostEndsASessionCallTest, ::testing::ValuesIn(endedCalls),
                         [](const ::testing::TestParamInfo<EndedCall> &info) { return std::string(info.param.name); });

// An 'Open' the host ended (printing its texts, with the camera open) leaves a session nobody holds
// the handle of: the next call closes it, so that the camera can be opened again.
TEST_F(SessionGatewayTest, AnOpenTheHostEndedIsClosedByTheNextCall) {
    int endedCalls = 0;
    for (int granted = 0; granted < 20; ++granted) {
        SCOPED_TRACE("the host runs out after " + std::to_string(granted) + " allocations");
        standInRunOutAfter(granted);
        bool returned = call({text("Open")});
        standInRunOutAfter(-1);
        if (returned) {
            break;
        }
        ++endedCalls;
        EXPECT_EQ(outputs[0], untouched);
        ASSERT_TRUE(call({text("List")}));
        EXPECT_FALSE(driverRecord.cameraOpen) << "the next call closed what the ended open left";
        EXPECT_EQ(callsOf("open"), callsOf("close"));
    }
    EXPECT_GE(endedCalls, 2) << "ended before the open and in its printing";
    EXPECT_TRUE(driverRecord.cameraOpen) << "the whole open";
}

}  // namespace
