// A camera session on the GenICam driver beside the one-call grab and Aravis' own stream, in one process:
// single grabs, a peek, a background stream at 400 frames a second and the CPU while waiting for frames.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <arv.h>

#include "camera_session.h"
#include "grab_sequence.h"
#include "process_rounds.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsFrom(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The process's CPU time, every thread's (the driver's and Aravis' own included), in seconds.
double cpuSeconds() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double mean(const std::vector<double> &values) {
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

const char *verdict(bool met) {
    return met ? "met" : "missed";
}

// What the contenders are run with: the camera's address, the single grabs' rate, the stream's rate
// and how long each stream and wait is measured.
struct BenchmarkSetup {
    const char *address;
    int grabsPerRound;
    int peeksPerRound;
    double streamSeconds;
    double waitSeconds;
};

const double grabRate = 25;
const double streamRate = 400;
const char grabRateSetting[] = "AcquisitionFrameRate=25";
const char streamRateSetting[] = "AcquisitionFrameRate=400";
// The buffers the driver's stream is given for a session (streamRingBuffers): Aravis' own has as many.
const int streamBuffers = streamRingBuffers;

void *allocZeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

void printFailure(void *, const char *message) {
    fprintf(stderr, "session_benchmark: %s", message);
}

int printNothing(const char *, ...) {
    return 0;
}

GrabFrontEnd quietFrontEnd() {
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printNothing;
    frontEnd.allocZeroed = allocZeroed;
    frontEnd.fail = printFailure;
    frontEnd.acceptLoadedDriver = true;
    return frontEnd;
}

CameraSession *openSession(const char *settings) {
    GrabFrontEnd frontEnd = quietFrontEnd();
    GrabRequest request{};
    request.progress = printNothing;
    request.settings = settings;
    GrabOutcome outcome{};
    return openCameraSession(&frontEnd, &request, &outcome);
}

// The one-call grab, as every front end's grab without a session: load, list, open, settings, one
// frame, close. Each call timed.
bool oneCallGrabs(const BenchmarkSetup &setup, std::vector<double> *seconds) {
    GrabFrontEnd frontEnd = quietFrontEnd();
    for (int k = 0; k < setup.grabsPerRound; ++k) {
        GrabRequest request{};
        request.progress = printNothing;
        request.settings = grabRateSetting;
        CameraFrame frame{};
        GrabOutcome outcome{};
        Clock::time_point start = Clock::now();
        bool handedBack = runGrabSequence(&frontEnd, &request, &frame, &outcome);
        double took = secondsFrom(start, Clock::now());
        free(outcome.buffer);
        if (!handedBack || outcome.grabStatus != qerrSuccess || outcome.closeStatus != qerrSuccess) {
            fprintf(stderr, "session_benchmark: a one-call grab failed (status %d)\n", outcome.grabStatus);
            return false;
        }
        seconds->push_back(took);
    }
    return true;
}

// Single grabs on a session opened once: each grab timed, the open and the close not.
bool sessionGrabs(const BenchmarkSetup &setup, std::vector<double> *seconds) {
    CameraSession *session = openSession(grabRateSetting);
    if (session == nullptr) {
        return false;
    }
    GrabFrontEnd frontEnd = quietFrontEnd();
    bool good = true;
    for (int k = 0; k < setup.grabsPerRound && good; ++k) {
        GrabRequest request{};
        CameraFrame frame{};
        GrabOutcome outcome{};
        Clock::time_point start = Clock::now();
        bool handedBack = grabOnCameraSession(session, &frontEnd, &request, &frame, &outcome);
        double took = secondsFrom(start, Clock::now());
        free(outcome.buffer);
        good = handedBack && outcome.grabStatus == qerrSuccess;
        if (good) {
            seconds->push_back(took);
        } else {
            fprintf(stderr, "session_benchmark: a grab on the session failed (status %d)\n", outcome.grabStatus);
        }
    }
    return closeCameraSession(session, nullptr) == qerrSuccess && good;
}

// Peeks at the newest frame of a stream at the grabs' rate, each timed; then the CPU the process takes
// over setup.waitSeconds while it waits for each frame and takes it, as a consumer of the stream does.
bool sessionPeeksAndWait(const BenchmarkSetup &setup, std::vector<double> *peekSeconds, std::vector<double> *cpuShares) {
    CameraSession *session = openSession(grabRateSetting);
    if (session == nullptr) {
        return false;
    }
    SessionStreamOptions options{};
    SessionFailure failure{};
    bool good = startCameraSessionStream(session, &options, &failure);
    std::vector<unsigned char> pixels(cameraSessionImageSize(session) + 1);
    SessionFrame record{};
    if (good) {
        // The first frame there, so that every peek finds one: the time of the copy, not of a wait.
        good = peekCameraSessionFrame(session, 0, 2000, &record, pixels.data());
    }
    for (int k = 0; k < setup.peeksPerRound && good; ++k) {
        Clock::time_point start = Clock::now();
        good = peekCameraSessionFrame(session, 0, 0, &record, pixels.data());
        peekSeconds->push_back(secondsFrom(start, Clock::now()));
    }
    if (good) {
        while (takeCameraSessionFrames(session, 1, &record, pixels.data()) == 1) {
        }
        double cpuStart = cpuSeconds();
        Clock::time_point start = Clock::now();
        uint64_t taken = 0;
        while (secondsFrom(start, Clock::now()) < setup.waitSeconds) {
            if (waitForCameraSessionFrames(session, 1, 100) > 0) {
                taken += takeCameraSessionFrames(session, 1, &record, pixels.data());
            }
        }
        double wall = secondsFrom(start, Clock::now());
        cpuShares->push_back((cpuSeconds() - cpuStart) / wall);
        good = taken > 0;
    }
    if (!good) {
        fprintf(stderr, "session_benchmark: the stream at 25 frames a second gave no frame to peek or wait for\n");
    }
    stopCameraSessionStream(session, nullptr);
    return closeCameraSession(session, nullptr) == qerrSuccess && good;
}

// A stream's figures over one measurement: the rate from the first frame to the last, the frames lost
// after the first (the camera's, and a ring's drops), the CPU share over the measurement.
struct StreamFigures {
    double rate;
    uint64_t frames;
    uint64_t lost;
    double cpuShare;
};

// The session's background stream at 400 frames a second, its frames taken as they come.
bool sessionStream(const BenchmarkSetup &setup, std::vector<StreamFigures> *figures) {
    CameraSession *session = openSession(streamRateSetting);
    if (session == nullptr) {
        return false;
    }
    SessionStreamOptions options{};
    options.ringFrames = 64;
    SessionFailure failure{};
    if (!startCameraSessionStream(session, &options, &failure)) {
        fprintf(stderr, "session_benchmark: %s", failure.text);
        closeCameraSession(session, nullptr);
        return false;
    }
    std::vector<unsigned char> pixels(cameraSessionImageSize(session) + 1);
    SessionFrame record{};
    StreamFigures measured{0, 0, 0, 0};
    Clock::time_point first{};
    Clock::time_point last{};
    double cpuStart = 0;
    while (measured.frames == 0 || secondsFrom(first, Clock::now()) < setup.streamSeconds) {
        if (waitForCameraSessionFrames(session, 1, 2000) == 0) {
            break;
        }
        while (takeCameraSessionFrames(session, 1, &record, pixels.data()) == 1) {
            last = Clock::now();
            if (measured.frames == 0) {
                first = last;
                cpuStart = cpuSeconds();
            } else {
                measured.lost += record.stamp.lostBefore;
            }
            measured.frames += record.status == qerrSuccess ? 1 : 0;
        }
    }
    double wall = secondsFrom(first, last);
    measured.cpuShare = wall > 0 ? (cpuSeconds() - cpuStart) / wall : 0;
    measured.rate = wall > 0 ? static_cast<double>(measured.frames - 1) / wall : 0;
    SessionStreamState state{};
    stopCameraSessionStream(session, &state);
    if (!state.streamed) {
        // One acquisition per frame has no frame ids to count lost frames by.
        fprintf(stderr, "session_benchmark: the driver has no stream: its lost frames are not counted\n");
    }
    bool closed = closeCameraSession(session, nullptr) == qerrSuccess;
    if (measured.frames < 2) {
        fprintf(stderr, "session_benchmark: the session's stream gave %llu frames\n",
                static_cast<unsigned long long>(measured.frames));
        return false;
    }
    figures->push_back(measured);
    return closed;
}

bool aravisFailed(const char *what, GError **error) {
    fprintf(stderr, "session_benchmark: Aravis' own %s: %s\n", what, *error != nullptr ? (*error)->message : "failed");
    g_clear_error(error);
    return false;
}

// Aravis' own continuous acquisition at 400 frames a second: as many buffers as the driver's stream
// has, each pushed back once popped; lost frames are the gaps in the frame ids and the buffers that
// did not come whole.
bool aravisStream(const BenchmarkSetup &setup, std::vector<StreamFigures> *figures) {
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(setup.address, &error);
    if (camera == nullptr) {
        return aravisFailed("camera", &error);
    }
    arv_camera_set_frame_rate(camera, streamRate, &error);
    guint payload = error == nullptr ? arv_camera_get_payload(camera, &error) : 0;
    if (error == nullptr) {
        arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    }
    ArvStream *stream = error == nullptr ? arv_camera_create_stream(camera, nullptr, nullptr, &error) : nullptr;
    if (stream == nullptr) {
        g_object_unref(camera);
        return aravisFailed("stream", &error);
    }
    for (int k = 0; k < streamBuffers; ++k) {
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
    }
    StreamFigures measured{0, 0, 0, 0};
    arv_camera_start_acquisition(camera, &error);
    Clock::time_point first{};
    Clock::time_point last{};
    double cpuStart = 0;
    guint64 lastId = 0;
    while (error == nullptr && (measured.frames == 0 || secondsFrom(first, Clock::now()) < setup.streamSeconds)) {
        ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
        if (buffer == nullptr) {
            break;
        }
        bool whole = arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS;
        guint64 id = arv_buffer_get_frame_id(buffer);
        if (whole) {
            last = Clock::now();
            if (measured.frames == 0) {
                first = last;
                cpuStart = cpuSeconds();
            } else if (id > lastId + 1) {
                measured.lost += id - lastId - 1;
            }
            lastId = id;
            ++measured.frames;
        } else if (measured.frames > 0) {
            ++measured.lost;
        }
        arv_stream_push_buffer(stream, buffer);
    }
    double wall = secondsFrom(first, last);
    measured.cpuShare = wall > 0 ? (cpuSeconds() - cpuStart) / wall : 0;
    measured.rate = wall > 0 ? static_cast<double>(measured.frames - 1) / wall : 0;
    if (error == nullptr) {
        arv_camera_stop_acquisition(camera, &error);
    }
    g_object_unref(stream);
    g_object_unref(camera);
    if (error != nullptr) {
        return aravisFailed("acquisition", &error);
    }
    if (measured.frames < 2) {
        fprintf(stderr, "session_benchmark: Aravis' own stream gave %llu frames\n",
                static_cast<unsigned long long>(measured.frames));
        return false;
    }
    figures->push_back(measured);
    return true;
}

// The camera's rate as Aravis reads it, so that it is put back after the run (the tests' fixture
// slows its camera, and the tests after this one expect it so); 0 when it cannot be read.
double cameraRate(const char *address, double setTo) {
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(address, &error);
    if (camera == nullptr) {
        g_clear_error(&error);
        return 0;
    }
    double rate = arv_camera_get_frame_rate(camera, &error);
    if (setTo > 0 && error == nullptr) {
        arv_camera_set_frame_rate(camera, setTo, &error);
    }
    g_clear_error(&error);
    g_object_unref(camera);
    return rate;
}

std::vector<double> ofEach(const std::vector<StreamFigures> &figures, double StreamFigures::*field) {
    std::vector<double> values;
    for (const StreamFigures &figure : figures) {
        values.push_back(figure.*field);
    }
    return values;
}

uint64_t lostOf(const std::vector<StreamFigures> &figures) {
    uint64_t lost = 0;
    for (const StreamFigures &figure : figures) {
        lost += figure.lost;
    }
    return lost;
}

}  // namespace

// usage: session_benchmark ROUNDS CAMERA_ADDRESS [STREAM_SECONDS]
// The GenICam driver linked directly, the camera reached by its address alone (QCAM_GENICAM set here).
// Each round runs the five contenders once, in an order rotated by one every round, after a warm-up
// round that is dropped: the one-call grab and single grabs on a session at 25 frames a second, peeks
// and a wait on a session's stream at 25, the session's background stream and Aravis' own at 400.
int main(int argc, char **argv) {
    if ((argc != 3 && argc != 4) || atoi(argv[1]) < 1) {
        fprintf(stderr, "usage: session_benchmark ROUNDS CAMERA_ADDRESS [STREAM_SECONDS]\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    BenchmarkSetup setup{argv[2], 10, 200, argc == 4 ? atof(argv[3]) : 3.0, 2.0};
    if (setup.streamSeconds <= 0) {
        fprintf(stderr, "session_benchmark: STREAM_SECONDS is a number of seconds above 0, not '%s'\n", argv[3]);
        return 2;
    }
    std::string genicam = std::string("interfaces=none;address=") + setup.address;
    setenv("QCAM_GENICAM", genicam.c_str(), 1);
    const double rateBefore = cameraRate(setup.address, 0);

    std::vector<double> oneCall, onSession, peeks, waitCpu;
    std::vector<StreamFigures> sessionStreams, aravisStreams;
    const int contenders = 5;
    bool good = true;
    for (int round = -1; round < rounds && good; ++round) {  // round -1: the warm-up, dropped
        std::vector<double> oneCallRound, onSessionRound, peeksRound, waitRound;
        std::vector<StreamFigures> sessionRound, aravisRound;
        for (int turn = 0; turn < contenders && good; ++turn) {
            switch (rotatedContender(turn, round, contenders)) {
            case 0: good = oneCallGrabs(setup, &oneCallRound); break;
            case 1: good = sessionGrabs(setup, &onSessionRound); break;
            case 2: good = sessionPeeksAndWait(setup, &peeksRound, &waitRound); break;
            case 3: good = sessionStream(setup, &sessionRound); break;
            default: good = aravisStream(setup, &aravisRound); break;
            }
        }
        if (round >= 0) {
            oneCall.insert(oneCall.end(), oneCallRound.begin(), oneCallRound.end());
            onSession.insert(onSession.end(), onSessionRound.begin(), onSessionRound.end());
            peeks.insert(peeks.end(), peeksRound.begin(), peeksRound.end());
            waitCpu.insert(waitCpu.end(), waitRound.begin(), waitRound.end());
            sessionStreams.insert(sessionStreams.end(), sessionRound.begin(), sessionRound.end());
            aravisStreams.insert(aravisStreams.end(), aravisRound.begin(), aravisRound.end());
        }
    }
    if (rateBefore > 0) {
        cameraRate(setup.address, rateBefore);
    }
    uint32_t leftOpen = openCameraSessionCount();
    if (!good || leftOpen != 0) {
        if (leftOpen != 0) {
            fprintf(stderr, "session_benchmark: %u sessions left open\n", leftOpen);
        }
        return 1;
    }

    const double period = 1.0 / grabRate;
    printf("%d rounds, the order rotated every round, a warm-up round dropped; the camera at %s\n", rounds,
           setup.address);
    printf("%-66s %9s %9s %9s %9s\n", "", "median", "mean", "min", "max");
    struct Row {
        const char *name;
        const std::vector<double> *seconds;
    } rows[] = {
        {"one-call grab at 25 frames/s (load, list, open, grab, close)", &oneCall},
        {"a single grab on an open session at 25 frames/s", &onSession},
        {"a peek at the newest frame of a session's stream", &peeks},
    };
    for (const Row &row : rows) {
        printf("%-66s %7.3fms %7.3fms %7.3fms %7.3fms\n", row.name, median(*row.seconds) * 1e3, mean(*row.seconds) * 1e3,
               *std::min_element(row.seconds->begin(), row.seconds->end()) * 1e3,
               *std::max_element(row.seconds->begin(), row.seconds->end()) * 1e3);
    }
    printf("a single grab on a session: mean %.1f ms, the one-call grab's %.1f ms (%.2f of it); target: within one "
           "frame period plus 5 ms (%.0f ms), %s\n",
           mean(onSession) * 1e3, mean(oneCall) * 1e3, mean(onSession) / mean(oneCall), (period + 0.005) * 1e3,
           verdict(mean(onSession) <= period + 0.005));
    printf("a peek: mean %.3f ms; target: under 1 ms, %s\n", mean(peeks) * 1e3, verdict(mean(peeks) < 0.001));
    double sessionRate = median(ofEach(sessionStreams, &StreamFigures::rate));
    double aravisRate = median(ofEach(aravisStreams, &StreamFigures::rate));
    uint64_t sessionLost = lostOf(sessionStreams);
    uint64_t aravisLost = lostOf(aravisStreams);
    printf("a stream at 400 frames/s for %.1f s, %d buffers in the driver: the session's background stream %.1f "
           "frames/s, %llu lost, %.1f %% of a core; Aravis' own %.1f frames/s, %llu lost, %.1f %% of a core "
           "(medians of the rates and CPU, lost frames summed over the rounds)\n",
           setup.streamSeconds, streamBuffers, sessionRate, static_cast<unsigned long long>(sessionLost),
           median(ofEach(sessionStreams, &StreamFigures::cpuShare)) * 100, aravisRate,
           static_cast<unsigned long long>(aravisLost), median(ofEach(aravisStreams, &StreamFigures::cpuShare)) * 100);
    printf("the session's stream / Aravis' own: %.3f of the rate (target: at least 0.98, %s), lost %llu against "
           "%llu (target: no more, %s)\n",
           sessionRate / aravisRate, verdict(sessionRate >= 0.98 * aravisRate),
           static_cast<unsigned long long>(sessionLost), static_cast<unsigned long long>(aravisLost),
           verdict(sessionLost <= aravisLost));
    printf("waiting for frames of a stream at 25 frames/s for %.0f s, each taken as it comes: %.2f %% of a core "
           "(median; the driver's and Aravis' threads counted); target: under 5 %%, %s\n",
           setup.waitSeconds, median(waitCpu) * 100, verdict(median(waitCpu) < 0.05));
    return 0;
}
