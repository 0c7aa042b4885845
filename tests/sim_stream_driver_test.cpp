// The simulated driver's stream as a caller sees it: its order, its refusals, its rate, its faults and its pictures.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "driver_extensions.h"
#include "qcam_driver.h"
#include "sim_driver_library.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleepMs(long milliseconds) {
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Buffers of the test's own, each frameBytes long.
struct Buffers {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<void *> pointers;
    Buffers(size_t count, size_t frameBytes) : memory(count, std::vector<uint8_t>(frameBytes)) {
        for (std::vector<uint8_t> &buffer : memory) {
            pointers.push_back(buffer.data());
        }
    }
};

const char *const small = "width=4;height=2;bits=8;pattern=index";  // 8 bytes a frame

// One call of a caller's: s start (with value buffers), t take (timeout value ms), q queue the
// buffer last taken, x stop, g grab, c close and open again, e execute TriggerSoftware, w wait value ms.
struct Call {
    char what;
    uint32_t value;
    QCam_Err status;
    // For a take that answers 0: the frame's own status, id and lost frames before it (id 0: any).
    QCam_Err frameStatus = 0;
    uint64_t frameId = 0;
    uint64_t lostBefore = 0;
};

QCam_Err perform(ExtendedDriver *stream, Buffers *buffers, const Call &call, StreamFrame *taken) {
    Driver &driver = stream->driver;
    switch (call.what) {
    case 's':
        return stream->start(driver.handle, buffers->pointers.data(), call.value, 8);
    case 't':
        return stream->take(driver.handle, call.value, taken);
    case 'q':
        return stream->queue(driver.handle, taken->frame.pBuffer);
    case 'x':
        return stream->stop(driver.handle);
    case 'g': {
        uint8_t pixels[8];
        CameraFrame frame{};
        frame.pBuffer = pixels;
        frame.bufferSize = sizeof pixels;
        return driver.grabFrame(driver.handle, &frame);
    }
    case 'c': {
        QCam_Err closed = driver.closeCamera(driver.handle);
        EXPECT_EQ(driver.openCamera(1, &driver.handle), 0);
        return closed;
    }
    case 'e':
        return stream->execute(driver.handle, "TriggerSoftware", nullptr, 0);
    default:
        sleepMs(call.value);
        return 0;
    }
}

struct Case {
    const char *what;
    const char *settings;
    const char *features;
    std::vector<Call> calls;
};

// The stream's way through its calls, each way it can fail or end, and what each fault key does to it.
TEST(SimStream, CallsAnswerInOrderAndFaultsReachTheStream) {
    const Case cases[] = {
        {"in order, without a rate frames as fast as taken",
         small,
         "",
         {{'s', 2, 0},
          {'s', 2, qerrBusy},
          {'g', 0, qerrBusy},
          {'t', 0, 0, 0, 1, 0},
          {'t', 0, 0, 0, 2, 0},
          {'t', 20, qerrLostSync},  // both buffers are the caller's
          {'q', 0, 0},
          {'t', 0, 0, 0, 3, 0},
          {'x', 0, 0},
          {'x', 0, qerrNotStreaming},
          {'t', 0, qerrNotStreaming},
          {'q', 0, qerrNotStreaming},
          {'g', 0, 0},
          {'s', 1, 0},
          {'c', 0, 0},  // the close ends the stream
          {'t', 0, qerrNotStreaming},
          {'g', 0, 0}}},
        {"a grab's failure is a frame's, torn or not",
         "width=4;height=2;bits=8;pattern=index;fail=grab:15:1:1;tornbytes=3",
         "",
         {{'s', 1, 0}, {'t', 0, 0, 0, 1, 0}, {'q', 0, 0}, {'t', 0, 0, qerrCameraFault, 2, 0}, {'q', 0, 0},
          {'t', 0, 0, 0, 3, 0}}},
        {"a buffer smaller than the frame, as the image size allows",
         "width=5;height=2;bits=8;imagesize=8",
         "",
         {{'s', 1, 0}, {'t', 0, 0, qerrBufferTooSmall, 1, 0}}},
        {"a failed start starts nothing",
         "width=4;height=2;bits=8;fail=start:30:1",
         "",
         {{'s', 1, qerrStreamFault}, {'t', 0, qerrNotStreaming}, {'g', 0, 0}, {'s', 1, 0}, {'t', 0, 0, 0, 1, 0}}},
        {"a camera gone stays gone for the stream",
         "width=4;height=2;bits=8;fail=take:28:1:1",
         "",
         {{'s', 2, 0},
          {'t', 0, 0, 0, 1, 0},
          {'t', 0, qerrUnplugged},
          {'t', 0, qerrUnplugged},
          {'x', 0, qerrUnplugged},
          {'s', 1, 0},
          {'t', 0, 0, 0, 1, 0}}},
        {"a take's fault goes, the stream on",
         "width=4;height=2;bits=8;fail=take:30:1:1",
         "",
         {{'s', 2, 0}, {'t', 0, 0, 0, 1, 0}, {'t', 0, qerrStreamFault}, {'t', 0, 0, 0, 2, 0}}},
        {"a failed stop ends the stream all the same",
         "width=4;height=2;bits=8;fail=stop:16",
         "",
         {{'s', 1, 0}, {'x', 0, qerrDriverFault}, {'t', 0, qerrNotStreaming}, {'g', 0, 0}, {'x', 0, qerrDriverFault}}},
        {"a failed queue keeps the buffer out",
         "width=4;height=2;bits=8;fail=queue:19:1",
         "",
         {{'s', 1, 0}, {'t', 0, 0, 0, 1, 0}, {'q', 0, qerrOutOfMemory}, {'t', 10, qerrLostSync}, {'q', 0, 0},
          {'t', 0, 0, 0, 2, 0}}},
        {"drops without a rate",
         "width=4;height=2;bits=8;drop=every:2",
         "",
         {{'s', 1, 0}, {'t', 0, 0, 0, 1, 0}, {'q', 0, 0}, {'t', 0, 0, 0, 3, 1}, {'q', 0, 0}, {'t', 0, 0, 0, 5, 1}}},
        // Every buffer is queued before the frames are due: which land and which are lost is certain.
        {"drops at a rate",
         "width=4;height=2;bits=8;drop=2-3",
         "AcquisitionFrameRate=1000",
         {{'s', 4, 0},
          {'w', 20, 0},
          {'t', 0, 0, 0, 1, 0},
          {'t', 0, 0, 0, 4, 2},
          {'t', 0, 0, 0, 5, 0},
          {'t', 0, 0, 0, 6, 0},
          {'t', 0, qerrLostSync}}},
        // A trigger before the start finds no acquisition and makes no frame; the rate is not the pace.
        {"triggered: a frame after each trigger, none before",
         small,
         "TriggerMode=On AcquisitionFrameRate=1000",
         {{'e', 0, 0},
          {'s', 2, 0},
          {'w', 20, 0},
          {'t', 10, qerrLostSync},
          {'e', 0, 0},
          {'t', 0, 0, 0, 1, 0},
          {'e', 0, 0},
          {'e', 0, 0},  // one buffer queued: the second frame is lost
          {'t', 0, 0, 0, 2, 0},
          {'t', 10, qerrLostSync},
          {'q', 0, 0},
          {'e', 0, 0},
          {'t', 0, 0, 0, 4, 1},
          {'x', 0, 0},
          {'e', 0, 0}}},
        {"a stream started with TriggerMode=Off goes at its rate, and takes no trigger",
         small,
         "AcquisitionFrameRate=1000",
         {{'s', 2, 0}, {'e', 0, qerrNotSupported}, {'w', 20, 0}, {'t', 0, 0, 0, 1, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ExtendedDriver stream;
        if (!openExtendedCamera(c.settings, c.features, &stream)) {
            continue;
        }
        Buffers buffers(4, 8);
        StreamFrame taken{};
        for (size_t k = 0; k < c.calls.size(); ++k) {
            const Call &call = c.calls[k];
            SCOPED_TRACE("call " + std::to_string(k + 1) + ": " + call.what);
            StreamFrame frame{};
            EXPECT_EQ(perform(&stream, &buffers, call, call.what == 'q' ? &taken : &frame), call.status);
            if (call.what == 't' && call.status == 0) {
                taken = frame;
                EXPECT_EQ((std::vector<uint64_t>{static_cast<uint64_t>(frame.status), frame.frameId, frame.lostBefore}),
                          (std::vector<uint64_t>{static_cast<uint64_t>(call.frameStatus), call.frameId, call.lostBefore}));
            }
        }
        stream.stop(stream.driver.handle);
        EXPECT_EQ(stream.driver.closeCamera(stream.driver.handle), 0);
        dlclose(stream.driver.library);
    }
}

// The torn frame as a torn grab leaves it: the leading bytes written, the geometry, the rest as it was.
TEST(SimStream, ATornFrameIsTornAsAGrabIs) {
    ExtendedDriver stream;
    ASSERT_TRUE(openExtendedCamera("width=4;height=2;bits=8;pattern=index;fail=grab:15:1:1;tornbytes=3", "", &stream));
    Buffers buffers(1, 8);
    ASSERT_EQ(stream.start(stream.driver.handle, buffers.pointers.data(), 1, 8), 0);
    StreamFrame frame{};
    ASSERT_EQ(stream.take(stream.driver.handle, 0, &frame), 0);
    ASSERT_EQ(stream.queue(stream.driver.handle, frame.frame.pBuffer), 0);
    ASSERT_EQ(stream.take(stream.driver.handle, 0, &frame), 0);
    EXPECT_EQ(frame.status, qerrCameraFault);
    EXPECT_EQ(buffers.memory[0], (std::vector<uint8_t>{255, 255, 255, 3, 4, 5, 6, 7}));
    EXPECT_EQ((std::vector<int>{frame.frame.width, frame.frame.height, frame.frame.bits, frame.frame.frameNumber}),
              (std::vector<int>{4, 2, 8, 0}));
    EXPECT_EQ(frame.frame.pBuffer, buffers.pointers[0]);
    EXPECT_EQ(stream.stop(stream.driver.handle), 0);
    EXPECT_EQ((std::vector<uint64_t>{stream.callCount("start"), stream.callCount("queue"), stream.callCount("take"),
                                     stream.callCount("stop"), stream.callCount("grab")}),
              (std::vector<uint64_t>{1, 1, 2, 1, 2}))
        << "each streamed frame counts as a grab";
    EXPECT_EQ(stream.driver.closeCamera(stream.driver.handle), 0);
    dlclose(stream.driver.library);
}

// The refusals of calls that cannot be served, before the load and after it.
TEST(SimStream, MisuseIsRefused) {
    ExtendedDriver stream;
    ASSERT_TRUE(loadExtendedDriver(small, &stream));
    Buffers buffers(2, 8);
    StreamFrame frame{};
    QCam_Handle handle = 1;
    EXPECT_EQ((std::vector<QCam_Err>{stream.start(handle, buffers.pointers.data(), 1, 8),
                                     stream.queue(handle, buffers.pointers[0]), stream.take(handle, 0, &frame),
                                     stream.stop(handle)}),
              (std::vector<QCam_Err>(4, qerrDriverNotLoaded)));
    ASSERT_EQ(stream.driver.loadDriver(), 0);
    EXPECT_EQ(stream.start(handle, buffers.pointers.data(), 1, 8), qerrInvalidValue) << "no camera is open";
    ASSERT_EQ(stream.driver.openCamera(1, &handle), 0);
    void *withNull[2] = {buffers.pointers[0], nullptr};
    struct Refusal {
        const char *what;
        QCam_Err status;
        QCam_Err expected;
    } refusals[] = {
        {"queue without a stream", stream.queue(handle, buffers.pointers[0]), qerrNotStreaming},
        {"take without a stream", stream.take(handle, 0, &frame), qerrNotStreaming},
        {"stop without a stream", stream.stop(handle), qerrNotStreaming},
        {"no buffers", stream.start(handle, nullptr, 1, 8), qerrInvalidValue},
        {"a count of 0", stream.start(handle, buffers.pointers.data(), 0, 8), qerrInvalidValue},
        {"a null buffer", stream.start(handle, withNull, 2, 8), qerrInvalidValue},
        {"buffers smaller than the image", stream.start(handle, buffers.pointers.data(), 2, 7), qerrBufferTooSmall},
        {"another handle", stream.start(handle + 1, buffers.pointers.data(), 2, 8), qerrInvalidValue},
        {"started", stream.start(handle, buffers.pointers.data(), 1, 8), 0},
        {"a null buffer queued", stream.queue(handle, nullptr), qerrInvalidValue},
        {"a null frame", stream.take(handle, 0, nullptr), qerrInvalidValue},
        {"another handle's take", stream.take(handle + 1, 0, &frame), qerrNotStreaming},
        {"stopped", stream.stop(handle), 0},
    };
    for (const Refusal &refusal : refusals) {
        EXPECT_EQ(refusal.status, refusal.expected) << refusal.what;
    }
    EXPECT_EQ(stream.driver.closeCamera(handle), 0);
    dlclose(stream.driver.library);
}

// A streamed frame is the picture a grab draws, its record filled as the grab of that exposure would
// be: the frame number and time stamp count on from the grabs before, lost frames too.
TEST(SimStream, FramesAreTheGrabsPictureAndRecord) {
    for (const char *settings : {"width=16;height=8;bits=12", "width=5;height=3;bits=8;pattern=index;bayerpattern=2"}) {
        SCOPED_TRACE(settings);
        ExtendedDriver stream;
        ASSERT_TRUE(openExtendedCamera(settings, "Gain=2", &stream));
        QCam_Handle handle = stream.driver.handle;
        uint32_t imageSize = 0;
        ASSERT_EQ(stream.driver.getInfo(handle, qcamInfoImageSize, &imageSize), 0);
        Buffers grabbed(1, imageSize);
        CameraFrame grab{};
        grab.pBuffer = grabbed.pointers[0];
        grab.bufferSize = imageSize;
        ASSERT_EQ(stream.driver.grabFrame(handle, &grab), 0);
        Buffers buffers(3, imageSize);
        ASSERT_EQ(stream.start(handle, buffers.pointers.data(), 3, imageSize), 0);
        for (int k = 0; k < 3; ++k) {
            StreamFrame frame{};
            ASSERT_EQ(stream.take(handle, 0, &frame), 0);
            EXPECT_EQ(frame.status, 0);
            EXPECT_EQ(buffers.memory[k], grabbed.memory[0]);
            const CameraFrame &record = frame.frame;
            EXPECT_EQ(record.pBuffer, buffers.pointers[k]);
            EXPECT_EQ((std::vector<long long>{record.bufferSize, record.format, record.width, record.height, record.size,
                                              record.bits, record.bayerPattern, record.errorCode}),
                      (std::vector<long long>{grab.bufferSize, grab.format, grab.width, grab.height, grab.size, grab.bits,
                                              grab.bayerPattern, grab.errorCode}));
            EXPECT_EQ((std::vector<int>{record.frameNumber, record.timeStamp}),
                      (std::vector<int>{grab.frameNumber + 1 + k, grab.timeStamp + 50 * (1 + k)}));
        }
        ASSERT_EQ(stream.stop(handle), 0);
        ASSERT_EQ(stream.driver.grabFrame(handle, &grab), 0);
        EXPECT_EQ(grab.frameNumber, 5) << "the stream's frames counted";
        EXPECT_EQ(stream.driver.closeCamera(handle), 0);
        dlclose(stream.driver.library);
    }
}

// 1000 frames a second into 2 buffers, a caller that sleeps 20 ms for each: the frames due while no
// buffer was queued are lost and counted, the ids step by lostBefore + 1, and no frame comes before
// its time. Bounds where the machine's load decides, exact counts where the counting does.
TEST(SimStream, ASlowCallerLosesFramesCounted) {
    ExtendedDriver stream;
    ASSERT_TRUE(openExtendedCamera(small, "AcquisitionFrameRate=1000", &stream));
    QCam_Handle handle = stream.driver.handle;
    Buffers buffers(2, 8);
    const Clock::time_point before = Clock::now();
    ASSERT_EQ(stream.start(handle, buffers.pointers.data(), 2, 8), 0);
    const int takes = 10;
    std::vector<StreamFrame> frames(takes);
    for (StreamFrame &frame : frames) {
        ASSERT_EQ(stream.take(handle, 1000, &frame), 0);
        EXPECT_EQ(frame.status, 0);
        sleepMs(20);
        ASSERT_EQ(stream.queue(handle, frame.frame.pBuffer), 0);
    }
    const long long elapsedMs = msSince(before);
    ASSERT_EQ(stream.stop(handle), 0);
    EXPECT_EQ(frames[0].frameId, frames[0].lostBefore + 1);
    uint64_t lost = 0;
    for (int k = 1; k < takes; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(frames[k].frameId, frames[k - 1].frameId + frames[k].lostBefore + 1);
        const uint64_t ids = frames[k].frameId - frames[k - 1].frameId;
        EXPECT_NEAR(static_cast<double>(frames[k].timeStampNs - frames[k - 1].timeStampNs), ids * 1e6, 1.0)
            << "on the rate's clock";
        EXPECT_EQ(static_cast<uint16_t>(frames[k].frame.frameNumber - frames[k - 1].frame.frameNumber),
                  static_cast<uint16_t>(ids))
            << "the frame number counts the lost frames, as a camera's does";
        lost += k >= 2 ? frames[k].lostBefore : 0;
    }
    // From the third take on, each comes at least 20 ms after the one before with 2 buffers to fill.
    EXPECT_GE(lost, uint64_t{(takes - 2) * 15});
    EXPECT_LE(frames[takes - 1].frameId, static_cast<uint64_t>(elapsedMs) + 1) << "no frame before its time";
    EXPECT_EQ(stream.driver.closeCamera(handle), 0);
    dlclose(stream.driver.library);
}

// At 200 frames a second N frames take N / 200 s: never less, and not much more. Without a rate, or
// with grabms slower than it, the grab's delay sets the pace.
TEST(SimStream, FramesComeAtTheRate) {
    struct Case {
        const char *settings;
        const char *features;
        double periodMs;
    } cases[] = {
        {small, "AcquisitionFrameRate=200", 5},
        {"width=4;height=2;bits=8;grabms=10", "AcquisitionFrameRate=1000", 10},
        {"width=4;height=2;bits=8;grabms=10", "", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + c.features);
        ExtendedDriver stream;
        ASSERT_TRUE(openExtendedCamera(c.settings, c.features, &stream));
        QCam_Handle handle = stream.driver.handle;
        Buffers buffers(4, 8);
        const Clock::time_point before = Clock::now();
        ASSERT_EQ(stream.start(handle, buffers.pointers.data(), 4, 8), 0);
        const uint64_t frames = 40;
        StreamFrame frame{};
        uint64_t lost = 0;
        for (uint64_t k = 0; k < frames; ++k) {
            ASSERT_EQ(stream.take(handle, 1000, &frame), 0);
            lost += frame.lostBefore;
            ASSERT_EQ(stream.queue(handle, frame.frame.pBuffer), 0);
        }
        const long long elapsedMs = msSince(before);
        EXPECT_EQ(frame.frameId, frames + lost);
        EXPECT_GE(elapsedMs, static_cast<long long>(frame.frameId * c.periodMs));
        EXPECT_LT(elapsedMs, static_cast<long long>(frame.frameId * c.periodMs) + 1000);
        // A take that times out waits that long.
        ASSERT_EQ(stream.stop(handle), 0);
        ASSERT_EQ(stream.start(handle, buffers.pointers.data(), 1, 8), 0);
        ASSERT_EQ(stream.take(handle, 1000, &frame), 0);
        const Clock::time_point waited = Clock::now();
        EXPECT_EQ(stream.take(handle, 30, &frame), qerrLostSync);
        EXPECT_GE(msSince(waited), 30);
        EXPECT_EQ(stream.stop(handle), 0);
        EXPECT_EQ(stream.driver.closeCamera(handle), 0);
        dlclose(stream.driver.library);
    }
}

TEST(SimStream, AcquisitionFrameRateIsAFeatureWithItsRange) {
    ExtendedDriver stream;
    ASSERT_TRUE(openExtendedCamera(small, "AcquisitionFrameRate=0.1 AcquisitionFrameRate=100000", &stream));
    struct Case {
        const char *features;
        QCam_Err status;
        const char *message;
    } cases[] = {
        {"AcquisitionFrameRate=0.09", qerrInvalidValue,
         "AcquisitionFrameRate=0.09: expected frames a second from 0.1 to 100000"},
        {"AcquisitionFrameRate=100001", qerrInvalidValue,
         "AcquisitionFrameRate=100001: expected frames a second from 0.1 to 100000"},
        {"AcquisitionFrameRate=fast", qerrInvalidValue,
         "AcquisitionFrameRate=fast: expected frames a second from 0.1 to 100000"},
        {"FrameRate=10", qerrNotSupported,
         "FrameRate: no such feature; nearest: AcquisitionFrameRate"},
    };
    for (const Case &c : cases) {
        char message[128] = "";
        EXPECT_EQ(stream.apply(stream.driver.handle, c.features, message, sizeof message), c.status) << c.features;
        EXPECT_STREQ(message, c.message);
    }
    EXPECT_EQ(stream.driver.closeCamera(stream.driver.handle), 0);
    dlclose(stream.driver.library);
}

}  // namespace
