// The GenICam driver's stream against the fake camera: frames at its rate, settings, a stall, a kill.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arv.h>

#include "driver_extensions.h"
#include "genicam_test_support.h"
#include "qcam_driver.h"

#ifndef TAVIK_FAKE_CAMERA_COMMAND
#error "TAVIK_FAKE_CAMERA_COMMAND starts and stops the fake camera"
#endif
#ifndef TAVIK_FAKE_CAMERA_PID_FILE
#error "TAVIK_FAKE_CAMERA_PID_FILE holds the fake camera's process id"
#endif

extern "C" {
QCam_Err QCAM_API TavikDriver_ApplySettings(QCam_Handle handle, const char *settings, char *message,
                                            uint32_t messageSize);
QCam_Err QCAM_API TavikDriver_StreamStart(QCam_Handle handle, void *const *buffers, uint32_t bufferCount,
                                          uint32_t bufferSize);
QCam_Err QCAM_API TavikDriver_StreamQueue(QCam_Handle handle, void *buffer);
QCam_Err QCAM_API TavikDriver_StreamTake(QCam_Handle handle, uint32_t timeoutMs, StreamFrame *taken);
QCam_Err QCAM_API TavikDriver_StreamStop(QCam_Handle handle);
}

using namespace genicam_test;

namespace {

enum { mono8 = 0x01080001 };

// The caller's memory for a stream: count buffers of size bytes, each filled with 0xa5 first.
struct Buffers {
    std::vector<std::vector<uint8_t>> memory;
    std::vector<void *> pointers;
    Buffers(size_t count, size_t size) : memory(count, std::vector<uint8_t>(size, 0xa5)) {
        for (std::vector<uint8_t> &buffer : memory) {
            pointers.push_back(buffer.data());
        }
    }
    bool holds(const void *pointer) const {
        for (void *own : pointers) {
            if (own == pointer) {
                return true;
            }
        }
        return false;
    }
};

// The fake camera's Mono8 pattern, pixel (x, y) = (x + y + its 16-bit frame id) mod 255, in any region.
int patternMismatches(const StreamFrame &taken) {
    const uint8_t *pixels = static_cast<const uint8_t *>(taken.frame.pBuffer);
    int mismatches = 0;
    for (int y = 0; y < taken.frame.height; ++y) {
        for (int x = 0; x < taken.frame.width; ++x) {
            mismatches += pixels[y * taken.frame.width + x] != (x + y + taken.frame.frameNumber) % 255;
        }
    }
    return mismatches;
}

void applySettings(QCam_Handle handle, const char *settings) {
    char message[256];
    ASSERT_EQ(TavikDriver_ApplySettings(handle, settings, message, sizeof message), qerrSuccess) << message;
}

// The fake camera loaded in Mono8, opened and given these settings: what the process held before the
// open, the handle and the image size.
struct OpenCamera {
    Held before{};
    QCam_Handle handle = 0;
    uint32_t imageSize = 0;
};

void openCamera(const char *settings, OpenCamera *camera) {
    loadWith(std::string(fakeCamera) + ";pixelformat=Mono8");
    camera->before = heldNow();
    camera->handle = openFirst();
    applySettings(camera->handle, settings);
    ASSERT_EQ(QCam_GetInfo(camera->handle, qcamInfoImageSize, &camera->imageSize), qerrSuccess);
}

// The camera's stream started on every one of these buffers.
void startStream(const OpenCamera &camera, Buffers &buffers) {
    ASSERT_EQ(TavikDriver_StreamStart(camera.handle, buffers.pointers.data(),
                                      static_cast<uint32_t>(buffers.pointers.size()), camera.imageSize),
              qerrSuccess);
}

// Features of the fake camera set (when given) and then one read through a connection of the test's own.
std::string cameraFeature(const char *name, const char *set = nullptr) {
    ArvDevice *device = connectToFakeCamera();
    if (device == nullptr) {
        return "(unreached)";
    }
    GError *error = nullptr;
    if (set != nullptr && !arv_device_set_features_from_string(device, set, &error)) {
        ADD_FAILURE() << "the test cannot set " << set << ": " << (error != nullptr ? error->message : "");
        g_clear_error(&error);
    }
    ArvGcNode *feature = arv_device_get_feature(device, name);
    const char *value = ARV_IS_GC_FEATURE_NODE(feature)
                            ? arv_gc_feature_node_get_value_as_string(ARV_GC_FEATURE_NODE(feature), nullptr)
                            : nullptr;
    std::string read = value != nullptr ? value : "(unread)";
    g_object_unref(device);
    return read;
}

// Takes count frames, each buffer queued again once its record is kept; stops at the first take
// that answers other than 0, whose answer is the last of the statuses.
struct Taken {
    std::vector<QCam_Err> answers;
    std::vector<StreamFrame> frames;
    std::vector<int> mismatches;
    double longestTake = 0;
};

// A take as the core makes one: takes of timeout 0, a millisecond apart, until a frame comes, the
// take fails otherwise, or timeoutMs has passed in all.
QCam_Err takeLooking(QCam_Handle handle, uint32_t timeoutMs, StreamFrame *frame) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCam_Err answer = TavikDriver_StreamTake(handle, 0, frame);
        if (answer != qerrLostSync || std::chrono::steady_clock::now() >= deadline) {
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Taken takeFrames(QCam_Handle handle, int count, uint32_t timeoutMs, bool looking = false) {
    Taken taken;
    for (int k = 0; k < count; ++k) {
        StreamFrame frame{};
        auto start = std::chrono::steady_clock::now();
        QCam_Err answer = looking ? takeLooking(handle, timeoutMs, &frame)
                                  : TavikDriver_StreamTake(handle, timeoutMs, &frame);
        double seconds = secondsSince(start);
        taken.longestTake = seconds > taken.longestTake ? seconds : taken.longestTake;
        taken.answers.push_back(answer);
        if (answer != qerrSuccess) {
            break;
        }
        taken.frames.push_back(frame);
        taken.mismatches.push_back(frame.status == qerrSuccess ? patternMismatches(frame) : -1);
        EXPECT_EQ(TavikDriver_StreamQueue(handle, frame.frame.pBuffer), qerrSuccess);
    }
    return taken;
}

int fakeCameraPid() {
    std::ifstream file(TAVIK_FAKE_CAMERA_PID_FILE);
    int pid = 0;
    file >> pid;
    return pid;
}

// At 50 frames a second, 16 buffers in flight: every frame comes, its id one past the last, none
// lost, across the 16-bit wrap of the camera's ids where the run meets it (a fake camera started
// afresh numbers from 65400 on). Before the start and after the stop the calls answer as a handle
// without a stream does; a grab works again after the stop.
TEST(GenicamStream, FramesComeOneAfterAnotherAtTheCamerasRate) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    StreamFrame frame{};
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 10, &frame), qerrNotStreaming);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrNotStreaming);
    Buffers buffers(16, camera.imageSize);
    EXPECT_EQ(TavikDriver_StreamQueue(camera.handle, buffers.pointers[0]), qerrNotStreaming);
    EXPECT_EQ(TavikDriver_StreamStart(camera.handle, buffers.pointers.data(), 16, camera.imageSize - 1),
              qerrBufferTooSmall);
    EXPECT_EQ(TavikDriver_StreamStart(camera.handle, nullptr, 16, camera.imageSize), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_StreamStart(camera.handle, buffers.pointers.data(), 0, camera.imageSize), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_StreamStart(camera.handle + 1, buffers.pointers.data(), 16, camera.imageSize),
              qerrInvalidValue);
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 10, &frame), qerrNotStreaming) << "a refused start starts nothing";
    EXPECT_EQ(buffers.memory[0], std::vector<uint8_t>(camera.imageSize, 0xa5)) << "a refused start writes no pixel";

    ASSERT_EQ(TavikDriver_StreamStart(camera.handle, buffers.pointers.data(), 16, camera.imageSize), qerrSuccess);
    EXPECT_EQ(TavikDriver_StreamStart(camera.handle, buffers.pointers.data(), 16, camera.imageSize), qerrBusy);
    EXPECT_EQ(grabInto(camera.handle, camera.imageSize).status, qerrBusy);
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 10, nullptr), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_StreamQueue(camera.handle, nullptr), qerrInvalidValue);
    auto start = std::chrono::steady_clock::now();
    Taken taken = takeFrames(camera.handle, 200, 2000);
    double seconds = secondsSince(start);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrSuccess);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrNotStreaming);
    EXPECT_EQ(grabInto(camera.handle, camera.imageSize).status, qerrSuccess) << "a grab after the stream";
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    EXPECT_EQ(heldNow(), camera.before);

    ASSERT_EQ(taken.frames.size(), 200u) << "take answered " << taken.answers.back();
    int whole = 0;
    uint64_t lost = 0;
    for (size_t k = 0; k < taken.frames.size(); ++k) {
        const StreamFrame &f = taken.frames[k];
        EXPECT_TRUE(buffers.holds(f.frame.pBuffer)) << "frame " << k;
        EXPECT_EQ(f.frame.bufferSize, camera.imageSize);
        EXPECT_EQ(f.frame.width, fakeWidth);
        EXPECT_EQ(f.frame.height, fakeHeight);
        EXPECT_EQ(f.frame.bits, 8);
        EXPECT_EQ(f.frame.format, mono8);
        EXPECT_EQ(f.frame.frameNumber, (f.frameId - 1) % 65535 + 1) << "the camera's own 16-bit id, frame " << k;
        lost += f.lostBefore;
        if (f.status == qerrSuccess) {
            ++whole;
            EXPECT_EQ(f.frame.errorCode, 0);
            EXPECT_EQ(taken.mismatches[k], 0) << "frame " << k;
        } else {
            EXPECT_EQ(f.status, qerrLostSync) << "frame " << k;  // packets lost on a busy machine
        }
        if (k > 0) {
            EXPECT_EQ(f.frameId, taken.frames[k - 1].frameId + 1) << "frame " << k;
            EXPECT_GT(f.timeStampNs, taken.frames[k - 1].timeStampNs) << "frame " << k;
        }
    }
    EXPECT_EQ(lost, 0u);
    EXPECT_GE(whole, 190);
    double meanMs = (taken.frames.back().timeStampNs - taken.frames.front().timeStampNs) / 1e6 / 199;
    printf("200 frames at 50 a second: %d whole, ids %llu to %llu (the camera's %u to %u), %.1f ms apart, "
           "taken in %.2f s\n", whole, static_cast<unsigned long long>(taken.frames.front().frameId),
           static_cast<unsigned long long>(taken.frames.back().frameId), taken.frames.front().frame.frameNumber,
           taken.frames.back().frame.frameNumber, meanMs, seconds);
}

// Two buffers, taken at 10 a second from a camera sending 50: the frames that found no buffer are
// each counted once, in the lostBefore of the next frame that came, and frames taken plus frames
// lost are every frame the camera numbered from the first taken to the last.
TEST(GenicamStream, ASlowConsumerLosesFramesAndCountsThem) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    Buffers buffers(2, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    std::vector<StreamFrame> frames;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 20; ++k) {
        StreamFrame frame{};
        ASSERT_EQ(TavikDriver_StreamTake(camera.handle, 2000, &frame), qerrSuccess) << "take " << k;
        frames.push_back(frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(TavikDriver_StreamQueue(camera.handle, frame.frame.pBuffer), qerrSuccess);
    }
    double seconds = secondsSince(start);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrSuccess);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);

    uint64_t lost = 0;
    for (size_t k = 1; k < frames.size(); ++k) {
        EXPECT_GT(frames[k].frameId, frames[k - 1].frameId);
        lost += frames[k].lostBefore;
    }
    EXPECT_EQ(frames.size() + lost, frames.back().frameId - frames.front().frameId + 1);
    // At 50 a second for about 2 s, some 100 frames came, of which 20 were taken.
    EXPECT_GE(lost, 50u);
    printf("20 frames taken at 10 a second in %.2f s: %llu lost, ids %llu to %llu\n", seconds,
           static_cast<unsigned long long>(lost), static_cast<unsigned long long>(frames.front().frameId),
           static_cast<unsigned long long>(frames.back().frameId));
}

// Width and Height set before the start shape every frame; the close ends the stream without a stop,
// puts the camera's own acquisition mode back and gives back all that the open took.
TEST(GenicamStream, SettingsBeforeTheStartShapeTheFramesAndTheCloseEndsTheStream) {
    ASSERT_EQ(cameraFeature("AcquisitionMode", "AcquisitionMode=SingleFrame"), "SingleFrame");
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("Width=256 Height=128 AcquisitionFrameRate=50", &camera));
    ASSERT_EQ(camera.imageSize, 256u * 128u);
    Buffers buffers(4, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    Taken taken = takeFrames(camera.handle, 20, 2000);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    EXPECT_EQ(heldNow(), camera.before);
    EXPECT_EQ(cameraFeature("AcquisitionMode"), "SingleFrame");
    EXPECT_EQ(cameraFeature("Width"), "256") << "settings stay on the camera";

    ASSERT_EQ(taken.frames.size(), 20u) << "take answered " << taken.answers.back();
    int whole = 0;
    for (size_t k = 0; k < taken.frames.size(); ++k) {
        const StreamFrame &f = taken.frames[k];
        EXPECT_EQ(f.frame.width, 256) << "frame " << k;
        EXPECT_EQ(f.frame.height, 128) << "frame " << k;
        EXPECT_EQ(f.frame.size, 256 * 128) << "frame " << k;
        if (f.status == qerrSuccess) {
            ++whole;
            EXPECT_EQ(taken.mismatches[k], 0) << "frame " << k;
        }
    }
    EXPECT_GE(whole, 18);
}

// Run against a camera that loses 0.5 % of its stream packets (-r 5; about a third of its frames
// come whole): each frame is whole or handed back as qerrLostSync with Aravis' buffer status and the
// camera's region, never a frame with holes passed off as whole, and its lostBefore is its id's gap.
TEST(GenicamStreamLossy, EveryFrameIsWholeOrLostSync) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    Buffers buffers(16, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    Taken taken = takeFrames(camera.handle, 50, 2000);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrSuccess);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);

    ASSERT_EQ(taken.frames.size(), 50u) << "take answered " << taken.answers.back();
    int whole = 0;
    uint64_t lost = 0;
    for (size_t k = 0; k < taken.frames.size(); ++k) {
        const StreamFrame &f = taken.frames[k];
        if (f.status == qerrSuccess) {
            ++whole;
            EXPECT_EQ(f.frame.errorCode, 0);
            EXPECT_EQ(taken.mismatches[k], 0) << "frame " << k;
        } else {
            EXPECT_EQ(f.status, qerrLostSync) << "frame " << k;
            EXPECT_NE(f.frame.errorCode, 0) << "frame " << k;
            EXPECT_EQ(f.frame.width, fakeWidth) << "from the camera's region";
            EXPECT_EQ(f.frame.bits, 8);
        }
        if (k > 0) {
            EXPECT_EQ(f.lostBefore, f.frameId - taken.frames[k - 1].frameId - 1) << "frame " << k;
        }
        lost += f.lostBefore;
    }
    printf("50 frames, 0.5 %% of packets lost: %d whole, %d handed back as qerrLostSync, %llu lost\n", whole,
           50 - whole, static_cast<unsigned long long>(lost));
}

// The fake camera frozen (SIGSTOP) for 1 s, less than the takes' 2.5 s, while it streams at 50 a
// second: no take fails, the frames go on in the same stream and those after the stall are whole.
// The fake camera makes no frames while frozen, so its ids go on without a gap; each frame's
// lostBefore is its gap all the same. So too with takes of timeout 0 in a loop, as the core makes them.
// (Each case is a process of its own, the driver loaded once in it.)
void stallOnce(bool looking);

TEST(GenicamStream, AStallShorterThanTheTimeoutIsNoCameraGone) {
    stallOnce(false);
}

TEST(GenicamStream, AStallShorterThanTheTimeoutIsNoCameraGoneToTakesOfTimeoutZero) {
    stallOnce(true);
}

void stallOnce(bool looking) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    int pid = fakeCameraPid();
    ASSERT_GT(pid, 0);
    Buffers buffers(16, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    std::thread freezer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        kill(pid, SIGCONT);
    });
    Taken taken = takeFrames(camera.handle, 150, 2500, looking);
    freezer.join();
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrSuccess);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    EXPECT_EQ(heldNow(), camera.before);

    ASSERT_EQ(taken.frames.size(), 150u) << "take answered " << taken.answers.back();
    uint64_t longestGapNs = 0;
    size_t afterStall = 0;
    uint64_t lost = 0;
    for (size_t k = 1; k < taken.frames.size(); ++k) {
        const StreamFrame &f = taken.frames[k];
        const StreamFrame &previous = taken.frames[k - 1];
        EXPECT_EQ(f.lostBefore, f.frameId - previous.frameId - 1) << "frame " << k;
        lost += f.lostBefore;
        if (f.timeStampNs - previous.timeStampNs > longestGapNs) {
            longestGapNs = f.timeStampNs - previous.timeStampNs;
            afterStall = k;
        }
    }
    EXPECT_GE(longestGapNs, 800000000u) << "the stall fell within the stream";
    ASSERT_LT(afterStall + 50, taken.frames.size());
    for (size_t k = taken.frames.size() - 50; k < taken.frames.size(); ++k) {
        EXPECT_EQ(taken.frames[k].status, qerrSuccess) << "frame " << k;
        EXPECT_EQ(taken.mismatches[k], 0) << "frame " << k;
    }
    printf("stalled 1 s: the longest gap %.2f s before frame %zu, the longest take %.2f s, %llu lost\n",
           longestGapNs / 1e9, afterStall, taken.longestTake, static_cast<unsigned long long>(lost));
}

// The fake camera frozen for longer than a take, as a camera unplugged from its network answers
// nothing at all: the take that waited through three questions in a row answers qerrUnplugged at its
// end, not sooner, and every later call at once, though the camera is let go on afterwards.
TEST(GenicamStream, ACameraSilentThroughATakeIsGone) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    int pid = fakeCameraPid();
    ASSERT_GT(pid, 0);
    Buffers buffers(4, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    Taken first = takeFrames(camera.handle, 10, 2000);
    ASSERT_EQ(first.frames.size(), 10u);
    struct Frozen {
        int pid;
        ~Frozen() { kill(pid, SIGCONT); }
    } frozen{pid};
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    auto start = std::chrono::steady_clock::now();
    StreamFrame frame{};
    QCam_Err answer = TavikDriver_StreamTake(camera.handle, 1500, &frame);
    double takeSeconds = secondsSince(start);
    // Frames sent before the freeze may still be in the stream: those come first.
    for (int k = 0; k < 8 && answer == qerrSuccess; ++k) {
        EXPECT_EQ(TavikDriver_StreamQueue(camera.handle, frame.frame.pBuffer), qerrSuccess);
        start = std::chrono::steady_clock::now();
        answer = TavikDriver_StreamTake(camera.handle, 1500, &frame);
        takeSeconds = secondsSince(start);
    }
    EXPECT_EQ(answer, qerrUnplugged);
    EXPECT_GE(takeSeconds, 1.4);
    EXPECT_LT(takeSeconds, 2.5);
    kill(pid, SIGCONT);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 1500, &frame), qerrUnplugged);
    double laterSeconds = secondsSince(start);
    EXPECT_LT(laterSeconds, 0.1);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrUnplugged);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    EXPECT_EQ(heldNow(), camera.before);
    printf("camera frozen: the take of 1.5 s answered %d after %.2f s, the next %.3f s\n", answer, takeSeconds,
           laterSeconds);
}

// The fake camera frozen while the core's takes of timeout 0 look for its frames a millisecond apart:
// the stream's own count of unanswered questions, one each half second from half a second after the
// last frame, finds it gone by the third, not at the first take after the first question.
TEST(GenicamStream, ACameraSilentThroughTakesOfTimeoutZeroIsGone) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    int pid = fakeCameraPid();
    ASSERT_GT(pid, 0);
    Buffers buffers(4, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    ASSERT_EQ(takeFrames(camera.handle, 10, 2000, true).frames.size(), 10u);
    struct Frozen {
        int pid;
        ~Frozen() { kill(pid, SIGCONT); }
    } frozen{pid};
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    auto start = std::chrono::steady_clock::now();
    StreamFrame frame{};
    QCam_Err answer = qerrSuccess;
    // Frames sent before the freeze may still be in the stream: those come first.
    for (int k = 0; k < 8 && (answer = takeLooking(camera.handle, 5000, &frame)) == qerrSuccess; ++k) {
        EXPECT_EQ(TavikDriver_StreamQueue(camera.handle, frame.frame.pBuffer), qerrSuccess);
    }
    double goneSeconds = secondsSince(start);
    EXPECT_EQ(answer, qerrUnplugged);
    EXPECT_GE(goneSeconds, 1.4);
    EXPECT_LT(goneSeconds, 3.0);
    kill(pid, SIGCONT);
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 0, &frame), qerrUnplugged);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrUnplugged);
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    EXPECT_EQ(heldNow(), camera.before);
    printf("camera frozen under takes of timeout 0: gone after %.2f s\n", goneSeconds);
}

// The fake camera stopped 1 s into a stream: the take answers qerrUnplugged soon after it has gone,
// and every later call at once; the stop says the camera is gone, the close works and gives back
// all that the open took.
TEST(GenicamStream, CameraKilledMidStreamAnswersUnpluggedAtOnce) {
    OpenCamera camera;
    ASSERT_NO_FATAL_FAILURE(openCamera("AcquisitionFrameRate=50", &camera));
    Buffers buffers(8, camera.imageSize);
    ASSERT_NO_FATAL_FAILURE(startStream(camera, buffers));
    auto start = std::chrono::steady_clock::now();
    std::atomic<double> goneAt{0};
    std::thread stopper([&start, &goneAt] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string command = std::string(TAVIK_FAKE_CAMERA_COMMAND) + " stop";
        if (system(command.c_str()) != 0) {
            fprintf(stderr, "the fake camera did not stop\n");
        }
        goneAt = secondsSince(start);
    });
    Taken taken = takeFrames(camera.handle, 1000, 2000);
    double answeredAt = secondsSince(start);
    stopper.join();
    auto later = std::chrono::steady_clock::now();
    StreamFrame frame{};
    EXPECT_EQ(TavikDriver_StreamTake(camera.handle, 2000, &frame), qerrUnplugged);
    uint32_t imageSizeAfter = 0;
    EXPECT_EQ(QCam_GetInfo(camera.handle, qcamInfoImageSize, &imageSizeAfter), qerrUnplugged);
    double laterSeconds = secondsSince(later);
    auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrUnplugged);
    double stopSeconds = secondsSince(stopping);
    EXPECT_EQ(TavikDriver_StreamStop(camera.handle), qerrNotStreaming);
    EXPECT_EQ(grabInto(camera.handle, camera.imageSize).status, qerrUnplugged);
    auto closing = std::chrono::steady_clock::now();
    EXPECT_EQ(QCam_CloseCamera(camera.handle), qerrSuccess);
    double closeSeconds = secondsSince(closing);
    EXPECT_EQ(heldNow(), camera.before);

    EXPECT_GE(taken.frames.size(), 10u);
    EXPECT_EQ(taken.answers.back(), qerrUnplugged);
    EXPECT_LT(answeredAt - goneAt, 1.5) << "the take answered long after the camera had gone";
    EXPECT_LT(laterSeconds, 0.1);
    printf("camera stopped at 1 s (gone by %.2f s): %zu frames, the take answered %d at %.2f s; the next take and "
           "info %.3f s, the stop %.2f s, the close %.2f s\n", goneAt.load(), taken.frames.size(),
           taken.answers.back(), answeredAt, laterSeconds, stopSeconds, closeSeconds);
}

}  // namespace
