// 20,000 camera-session calls on the simulated driver: what each kind of call costs, the process's memory
// before and after, and every open closed and every stream stopped by the driver's own count.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "camera_session.h"
#include "grab_sequence.h"
#include "qcam_sim_control.h"

namespace {

using Clock = std::chrono::steady_clock;

void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void printFailure(void *, const char *message) {
    fprintf(stderr, "session_calls_benchmark: %s", message);
}

int printNothing(const char *, ...) {
    return 0;
}

// The resident size of the process, in KiB.
long residentKibibytes() {
    long pages = 0;
    long resident = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    fclose(statm);
    return resident < 0 ? -1 : resident * 4;
}

// One cycle: the calls a loop that opens a camera, looks and adjusts makes, in their order.
enum CallKind { callOpen, callSet, callGet, callGrab, callStart, callPeek, callTake, callStop, callFeatures, callClose,
                callKinds };
const char *const callNames[callKinds] = {"open", "set a feature", "get a feature", "single grab", "start the stream",
                                          "peek (newest frame)", "take (oldest frame)", "stop the stream",
                                          "list the features", "close"};

struct CallTimes {
    double seconds[callKinds];
    uint64_t count[callKinds];
};

bool oneCycle(const GrabFrontEnd *frontEnd, std::vector<unsigned char> *pixels, CallTimes *times) {
    Clock::time_point start = Clock::now();
    auto timed = [&](CallKind kind) {
        Clock::time_point now = Clock::now();
        times->seconds[kind] += std::chrono::duration<double>(now - start).count();
        ++times->count[kind];
        start = now;
    };
    GrabRequest request{};
    request.progress = printNothing;
    GrabOutcome outcome{};
    CameraSession *session = openCameraSession(frontEnd, &request, &outcome);
    timed(callOpen);
    if (session == nullptr) {
        return false;
    }
    SessionFailure failure{};
    bool good = setCameraSessionFeatures(session, "Gain=2", &failure);
    timed(callSet);
    char value[sessionFeatureValueBytes];
    good = good && getCameraSessionFeature(session, "Gain", value, sizeof value, &failure) && strcmp(value, "2") == 0;
    timed(callGet);
    CameraFrame frame{};
    GrabRequest grab{};
    GrabOutcome grabbed{};
    good = good && grabOnCameraSession(session, frontEnd, &grab, &frame, &grabbed) && grabbed.grabStatus == 0;
    free(grabbed.buffer);
    timed(callGrab);
    pixels->resize(cameraSessionImageSize(session) + 1);
    SessionStreamOptions options{};
    good = good && startCameraSessionStream(session, &options, &failure);
    timed(callStart);
    SessionFrame record{};
    good = good && peekCameraSessionFrame(session, 0, 2000, &record, pixels->data());
    timed(callPeek);
    good = good && takeCameraSessionFrames(session, 1, &record, pixels->data()) == 1;
    timed(callTake);
    good = stopCameraSessionStream(session, nullptr) && good;
    timed(callStop);
    TavikFeature features[8];
    uint32_t count = 0;
    good = good && listCameraSessionFeatures(session, features, 8, &count, &failure);
    timed(callFeatures);
    good = closeCameraSession(session, nullptr) == qerrSuccess && good;
    timed(callClose);
    if (!good) {
        fprintf(stderr, "session_calls_benchmark: a call failed: %s", failure.text);
    }
    return good;
}

}  // namespace

// usage: session_calls_benchmark CALLS
// The simulated driver linked as the front ends link it, its 640 x 480 16-bit frames streamed as fast
// as they are taken. A tenth of the calls are a warm-up, after which the resident size is read, then
// the rest; then the resident size again and the driver's own count of its opens, closes, starts and
// stops.
int main(int argc, char **argv) {
    const long calls = argc == 2 ? atol(argv[1]) : 0;
    if (calls < callKinds * 2) {
        fprintf(stderr, "usage: session_calls_benchmark CALLS   (at least %d)\n", callKinds * 2);
        return 2;
    }
    setenv("QCAM_SIM", "width=640;height=480", 1);
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printNothing;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = printFailure;
    frontEnd.acceptLoadedDriver = true;
    const long cycles = calls / callKinds;
    const long warmUp = cycles / 10 > 0 ? cycles / 10 : 1;
    std::vector<unsigned char> pixels;
    CallTimes warmUpTimes{};
    CallTimes times{};
    bool good = true;
    for (long k = 0; k < warmUp && good; ++k) {
        good = oneCycle(&frontEnd, &pixels, &warmUpTimes);
    }
    const long before = residentKibibytes();
    for (long k = warmUp; k < cycles && good; ++k) {
        good = oneCycle(&frontEnd, &pixels, &times);
    }
    const long after = residentKibibytes();
    if (!good) {
        return 1;
    }
    const uint64_t opens = QCamSim_CallCount("open");
    const uint64_t closes = QCamSim_CallCount("close");
    const uint64_t starts = QCamSim_CallCount("start");
    const uint64_t stops = QCamSim_CallCount("stop");
    printf("%ld session calls (%ld cycles of %d, the first %ld cycles a warm-up, not counted below)\n",
           cycles * callKinds, cycles, callKinds, warmUp);
    printf("%-24s %10s\n", "call", "mean");
    for (int kind = 0; kind < callKinds; ++kind) {
        printf("%-24s %8.1fus\n", callNames[kind], times.seconds[kind] / static_cast<double>(times.count[kind]) * 1e6);
    }
    const long growth = after - before;
    printf("resident size after the warm-up %ld KiB, after the other %ld calls %ld KiB: %+ld KiB (target: flat, "
           "under 1 MiB, %s)\n",
           before, (cycles - warmUp) * callKinds, after, growth, growth < 1024 ? "met" : "missed");
    printf("the driver counted %llu opens and %llu closes, %llu stream starts and %llu stops; sessions left open: %u "
           "(target: opens equal to closes, %s)\n",
           static_cast<unsigned long long>(opens), static_cast<unsigned long long>(closes),
           static_cast<unsigned long long>(starts), static_cast<unsigned long long>(stops), openCameraSessionCount(),
           opens == closes && starts == stops && openCameraSessionCount() == 0 ? "met" : "missed");
    return opens == closes && starts == stops ? 0 : 1;
}
