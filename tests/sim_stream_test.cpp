// The simulated stream on a clock of the test's own: which frames land, which are lost, and when takes answer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "sim_config.h"
#include "sim_stream.h"

namespace {

const uint64_t ms = 1000000;  // nanoseconds

SimConfig configOf(const char *settings) {
    SimConfig config;
    char error[simConfigErrorSize];
    EXPECT_TRUE(parseSimConfig(settings, &config, error, sizeof error)) << error;
    return config;
}

// A camera whose clock moves only when the stream sleeps or the test waits, and whose frames hold
// their id in their first bytes.
struct FakeCamera {
    SimConfig config;
    uint64_t now;
    std::vector<uint64_t> triggersAtNs;  // software triggers, each at its time, in order
    size_t triggersTaken;
    SimStreamCamera camera() {
        return SimStreamCamera{&config, make, nowNs, sleepUntilNs, takeTriggers, this};
    }
    static void make(void *, uint64_t frameId, StreamFrame *slot) {
        memcpy(slot->frame.pBuffer, &frameId, sizeof frameId);
    }
    static uint64_t nowNs(void *self) {
        return static_cast<FakeCamera *>(self)->now;
    }
    static void sleepUntilNs(void *self, uint64_t ns) {
        uint64_t &now = static_cast<FakeCamera *>(self)->now;
        now = ns > now ? ns : now;
    }
    static uint32_t takeTriggers(void *self) {
        FakeCamera &fake = *static_cast<FakeCamera *>(self);
        uint32_t taken = 0;
        for (; fake.triggersTaken < fake.triggersAtNs.size() && fake.triggersAtNs[fake.triggersTaken] <= fake.now;
             ++fake.triggersTaken) {
            ++taken;
        }
        return taken;
    }
};

// One step of a caller: take (with a timeout in ms), wait (ms), or queue the buffer last taken back.
enum StepKind { take, wait, requeue };
struct Step {
    StepKind kind;
    uint32_t milliseconds;
    QCam_Err status;        // a take's answer, and when 0 the frame it took:
    uint64_t frameId;
    uint64_t lostBefore;
    uint64_t clockAfterMs;  // the camera's clock after the step
};

struct Case {
    const char *what;
    const char *settings;  // QCAM_SIM, for drop
    double periodMs;       // 0: frames as fast as they are taken
    uint32_t delayMs;
    uint32_t buffers;
    std::vector<Step> steps;
    uint64_t sent;         // what the end counts
};

TEST(SimStream, FramesLandLostAndWaitedForOnTheCamerasClock) {
    const Case cases[] = {
        // 1000 frames a second, 2 buffers, a caller that takes 20 ms for each frame: the frames due while
        // no buffer was queued are lost, and the ids step by lostBefore + 1.
        {"slow caller",
         "",
         1,
         0,
         2,
         {{take, 100, 0, 1, 0, 1},
          {wait, 20, 0, 0, 0, 21},
          {requeue, 0, 0, 0, 0, 21},
          {take, 100, 0, 2, 0, 21},
          {wait, 20, 0, 0, 0, 41},
          {requeue, 0, 0, 0, 0, 41},
          {take, 100, 0, 22, 19, 41},
          {wait, 20, 0, 0, 0, 61},
          {requeue, 0, 0, 0, 0, 61},
          {take, 100, 0, 42, 19, 61},
          {take, 100, 0, 62, 19, 62}},
         62},
        {"a caller that keeps up loses nothing",
         "",
         5,
         0,
         2,
         {{take, 100, 0, 1, 0, 5},
          {requeue, 0, 0, 0, 0, 5},
          {take, 100, 0, 2, 0, 10},
          {wait, 7, 0, 0, 0, 17},
          {take, 100, 0, 3, 0, 17},
          {requeue, 0, 0, 0, 0, 17},
          {take, 100, 0, 4, 0, 20}},
         4},
        // A take waits no longer than its timeout; a frame due after it comes to the next take.
        {"timeouts",
         "",
         100,
         0,
         1,
         {{take, 50, qerrLostSync, 0, 0, 50},
          {take, 60, 0, 1, 0, 100},
          {take, 500, qerrLostSync, 0, 0, 600},  // no buffer queued: nothing can land
          {requeue, 0, 0, 0, 0, 600},
          {take, 0, qerrLostSync, 0, 0, 600},  // frame 7 is due at 700
          {take, 100, 0, 7, 5, 700},
          {take, 0, qerrLostSync, 0, 0, 700}},
         7},
        {"drops on a rate",
         "drop=every:3,5-6",
         1,
         0,
         8,
         {{wait, 10, 0, 0, 0, 10},
          {take, 0, 0, 1, 0, 10},
          {take, 0, 0, 2, 0, 10},
          {take, 0, 0, 4, 1, 10},
          {take, 0, 0, 7, 2, 10},
          {take, 0, 0, 8, 0, 10},
          {take, 0, 0, 10, 1, 10},
          {take, 0, qerrLostSync, 0, 0, 10},
          {take, 1, 0, 11, 0, 11}},
         11},
        // Without a rate a take begins the next frame, ready after the grab's delay (for this take
        // or a later one), and none is ever lost but those dropped on purpose.
        {"as fast as taken",
         "drop=2-3",
         0,
         4,
         1,
         {{take, 10, 0, 1, 0, 4},
          {wait, 100, 0, 0, 0, 104},
          {take, 10, qerrLostSync, 0, 0, 114},
          {requeue, 0, 0, 0, 0, 114},
          {take, 3, qerrLostSync, 0, 0, 117},  // the delay is longer than the timeout: the frame goes on
          {take, 4, 0, 4, 2, 118},             // begun at 114, by the take before
          {requeue, 0, 0, 0, 0, 118},
          {take, 0, qerrLostSync, 0, 0, 118},  // a take of timeout 0 begins the next
          {wait, 3, 0, 0, 0, 121},
          {take, 0, qerrLostSync, 0, 0, 121},
          {take, 4, 0, 5, 0, 122}},
         5},
        {"all dropped",
         "drop=1-9223372036854775807",
         1,
         0,
         1,
         {{take, 20, qerrLostSync, 0, 0, 20}, {wait, 10, 0, 0, 0, 30}, {take, 0, qerrLostSync, 0, 0, 30}},
         30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera fake{configOf(c.settings), 0, {}, 0};
        std::vector<uint64_t> memory(c.buffers);
        std::vector<void *> buffers;
        for (uint64_t &word : memory) {
            buffers.push_back(&word);
        }
        SimStream stream;
        ASSERT_EQ(simStreamStart(&stream, buffers.data(), c.buffers, sizeof(uint64_t), c.periodMs * ms, c.delayMs * ms, 0),
                  0);
        StreamFrame taken{};
        for (size_t k = 0; k < c.steps.size(); ++k) {
            const Step &step = c.steps[k];
            SCOPED_TRACE("step " + std::to_string(k + 1));
            if (step.kind == take) {
                StreamFrame frame{};
                ASSERT_EQ(simStreamTake(&stream, fake.camera(), step.milliseconds, &frame), step.status);
                if (step.status == 0) {
                    taken = frame;
                    uint64_t drawn;
                    memcpy(&drawn, frame.frame.pBuffer, sizeof drawn);
                    EXPECT_EQ((std::vector<uint64_t>{frame.frameId, drawn, frame.lostBefore}),
                              (std::vector<uint64_t>{step.frameId, step.frameId, step.lostBefore}));
                    EXPECT_EQ(frame.frame.bufferSize, sizeof(uint64_t));
                    if (c.periodMs > 0) {
                        EXPECT_EQ(frame.timeStampNs, static_cast<uint64_t>(frame.frameId * c.periodMs * ms));
                    }
                }
            } else if (step.kind == wait) {
                fake.now += step.milliseconds * ms;
            } else {
                ASSERT_EQ(simStreamQueue(&stream, fake.camera(), taken.frame.pBuffer), 0);
            }
            EXPECT_EQ(fake.now, step.clockAfterMs * ms);
        }
        EXPECT_EQ(simStreamEnd(&stream), c.sent);
        EXPECT_FALSE(stream.running);
    }
}

// The caller may queue more buffers than it started with: the stream holds them all, in order.
TEST(SimStream, QueuedBuffersBeyondTheStartsAreKeptInOrder) {
    FakeCamera fake{configOf(""), 0, {}, 0};
    uint64_t memory[9] = {};
    void *first[2] = {&memory[0], &memory[1]};
    SimStream stream;
    ASSERT_EQ(simStreamStart(&stream, first, 2, sizeof(uint64_t), 0, 0, 0), 0);
    StreamFrame frame{};
    ASSERT_EQ(simStreamTake(&stream, fake.camera(), 0, &frame), 0);
    EXPECT_EQ(frame.frame.pBuffer, &memory[0]);
    for (int k = 2; k < 9; ++k) {
        ASSERT_EQ(simStreamQueue(&stream, fake.camera(), &memory[k]), 0);
    }
    ASSERT_EQ(simStreamQueue(&stream, fake.camera(), &memory[0]), 0);
    for (uint64_t k = 1; k < 10; ++k) {
        ASSERT_EQ(simStreamTake(&stream, fake.camera(), 0, &frame), 0);
        EXPECT_EQ(frame.frame.pBuffer, &memory[k % 9]);
        EXPECT_EQ(frame.frameId, k + 1);
    }
    // With a rate, frames fill every buffer held, taken and queued again or not.
    simStreamEnd(&stream);
    ASSERT_EQ(simStreamStart(&stream, first, 2, sizeof(uint64_t), 1 * ms, 0, 0), 0);
    for (int k = 2; k < 9; ++k) {
        ASSERT_EQ(simStreamQueue(&stream, fake.camera(), &memory[k]), 0);
    }
    fake.now = 100 * ms;
    simStreamAdvance(&stream, fake.camera(), fake.now);
    EXPECT_EQ((std::vector<uint32_t>{stream.queued.count, stream.filled.count}), (std::vector<uint32_t>{0, 9}));
    EXPECT_EQ(memory[8], 9u);
    EXPECT_EQ(simStreamEnd(&stream), 100u);
}

// With TriggerMode=On a frame comes for each trigger, at its time, whatever the rate: a take with none
// waits out its timeout, one whose trigger comes while it waits has that frame, and a trigger with no
// buffer queued, or whose id drop names, is a frame lost.
TEST(SimStream, ATriggeredStreamSendsAFrameForEachTrigger) {
    FakeCamera fake{configOf("drop=5"), 0, {15 * ms, 15 * ms, 40 * ms, 120 * ms, 150 * ms, 160 * ms}, 0};
    uint64_t memory[2] = {};
    void *buffers[2] = {&memory[0], &memory[1]};
    SimStream stream;
    ASSERT_EQ(simStreamStart(&stream, buffers, 2, sizeof(uint64_t), 1 * ms, 0, 0), 0);
    stream.triggered = true;
    struct Expected {
        uint32_t timeoutMs;
        QCam_Err status;
        uint64_t frameId;
        uint64_t lostBefore;
        uint64_t clockAfterMs;
        int requeued;  // the buffer queued again after the take, or -1
    } takes[] = {
        {10, qerrLostSync, 0, 0, 10, -1},   // no trigger yet: the rate sends nothing
        {100, 0, 1, 0, 15, -1},             // the two triggers at 15 ms, while it waits
        {0, 0, 2, 0, 15, 1},
        {100, 0, 3, 0, 40, -1},
        {100, qerrLostSync, 0, 0, 140, 1},  // 120 ms: no buffer queued, frame 4 lost
        {100, 0, 6, 2, 160, -1},            // 150 ms: frame 5 dropped; 160 ms: frame 6
    };
    for (const Expected &take : takes) {
        SCOPED_TRACE("clock at " + std::to_string(fake.now / ms) + " ms");
        StreamFrame frame{};
        ASSERT_EQ(simStreamTake(&stream, fake.camera(), take.timeoutMs, &frame), take.status);
        EXPECT_EQ(fake.now, take.clockAfterMs * ms);
        if (take.status == 0) {
            uint64_t drawn;
            memcpy(&drawn, frame.frame.pBuffer, sizeof drawn);
            EXPECT_EQ((std::vector<uint64_t>{frame.frameId, drawn, frame.lostBefore, frame.timeStampNs}),
                      (std::vector<uint64_t>{take.frameId, take.frameId, take.lostBefore, take.clockAfterMs * ms}));
        }
        if (take.requeued >= 0) {
            ASSERT_EQ(simStreamQueue(&stream, fake.camera(), &memory[take.requeued]), 0);
        }
    }
    EXPECT_EQ(simStreamEnd(&stream), 6u);
}

TEST(SimStream, DropsSkipTheirIds) {
    struct Case {
        const char *settings;
        uint64_t from;
        uint64_t kept;
    } cases[] = {
        {"", 1, 1},
        {"drop=every:2", 2, 3},
        {"drop=every:2", 3, 3},
        {"drop=4,5-7,every:2", 4, 9},
        {"drop=8-9,2-7", 2, 10},
        {"drop=9223372036854775807,every:9223372036854775806", 9223372036854775806, 9223372036854775808u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(simNextKeptFrame(configOf(c.settings), c.from), c.kept);
    }
}

}  // namespace
