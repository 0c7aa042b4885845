// The console's --watch: one open, the stream taken in the background, one line a second until Ctrl-C.
#include "console_watch.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include "camera_session.h"
#include "run_ends.h"

namespace {

volatile sig_atomic_t watchInterrupted = 0;

void noteWatchInterrupt(int) {
    watchInterrupted = 1;
}

void *allocZeroedFromHeap(void *, size_t byteCount) {
    return calloc(byteCount, 1);
}

void printFailure(void *, const char *message) {
    printf("%s", message);
}

// How long one wait for frames lasts before the watch looks at Ctrl-C and the clock again.
const uint32_t waitSliceMs = 100;

typedef std::chrono::steady_clock WatchClock;

double secondsBetween(WatchClock::time_point from, WatchClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct WatchCounts {
    uint64_t frames;  // taken from the ring
    uint64_t lost;    // the taken frames' lostBefore: the camera's frames no buffer held, and the ring's drops
    uint64_t failed;  // taken with a status other than 0
};

// "tavik_grab: F frames, R frames/s, L lost", during the frames' count (" in T s" for the whole watch).
void printWatchLine(const WatchCounts &counts, double rate, const char *during) {
    printf("tavik_grab: %llu frames%s, %.1f frames/s, %llu lost", static_cast<unsigned long long>(counts.frames),
           during, rate, static_cast<unsigned long long>(counts.lost));
    if (counts.failed > 0) {
        printf(", %llu failed", static_cast<unsigned long long>(counts.failed));
    }
    printf("\n");
    // Each line as it is made, for a pipe or a log as well as a terminal.
    fflush(stdout);
}

// Takes what the ring holds, one frame at a time into pixels (the image size), up to the frames wanted.
void takeFrames(CameraSession *session, const ConsoleOptions *options, void *pixels, WatchCounts *counts) {
    SessionFrame record;
    while ((!options->framesGiven || counts->frames < options->frameCount) &&
           takeCameraSessionFrames(session, 1, &record, pixels) == 1) {
        ++counts->frames;
        counts->lost += record.stamp.lostBefore;
        counts->failed += record.status != qerrSuccess ? 1 : 0;
    }
}

// Watches until Ctrl-C, N frames or the stream's end: the end, runEndCount when the watch went to its end.
RunEnd watchStream(CameraSession *session, const ConsoleOptions *options, void *pixels, WatchCounts *counts,
                   double *seconds) {
    const WatchClock::time_point started = WatchClock::now();
    WatchClock::time_point lastLine = started;
    uint64_t framesAtLastLine = 0;
    uint64_t lines = 0;
    RunEnd end = runEndCount;
    while (end == runEndCount && (!options->framesGiven || counts->frames < options->frameCount)) {
        waitForCameraSessionFrames(session, 1, waitSliceMs);
        takeFrames(session, options, pixels, counts);
        SessionStreamState state;
        cameraSessionStreamState(session, &state);
        if (watchInterrupted != 0) {
            end = runEndInterrupted;
        } else if (!state.running && state.inRing == 0 &&
                   (!options->framesGiven || counts->frames < options->frameCount)) {
            end = runEndStreamFailed;  // the camera gone, or the driver refusing a buffer
        }
        // A line on every second since the start, its rate over the time since the line before.
        WatchClock::time_point now = WatchClock::now();
        if (secondsBetween(started, now) >= static_cast<double>(lines + 1)) {
            double interval = secondsBetween(lastLine, now);
            printWatchLine(*counts, static_cast<double>(counts->frames - framesAtLastLine) / interval, "");
            lastLine = now;
            framesAtLastLine = counts->frames;
            lines = static_cast<uint64_t>(secondsBetween(started, now));
        }
    }
    *seconds = secondsBetween(started, WatchClock::now());
    return end;
}

}  // namespace

int runConsoleWatch(const ConsoleOptions *options) {
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printf;
    frontEnd.allocZeroed = allocZeroedFromHeap;
    frontEnd.fail = printFailure;
    frontEnd.acceptLoadedDriver = false;

    GrabRequest request{};
    request.choice = options->choice;
    request.cameraPosition = options->cameraPosition;
    request.cameraNumberBase = 1;
    request.uniqueId = options->uniqueId;
    request.progress = options->quiet ? discardMessage : nullptr;
    request.settings = options->settings;

    GrabOutcome outcome{};
    CameraSession *session = openCameraSession(&frontEnd, &request, &outcome);
    if (session == nullptr) {
        return runEndExitStatus(runEndOfOutcome(&outcome));
    }
    // One frame's memory: the frames are taken one at a time, to be counted and let go.
    uint32_t imageSize = cameraSessionImageSize(session);
    void *pixels = calloc(imageSize > 0 ? imageSize : 1, 1);
    if (pixels == nullptr) {
        printf("%s", runEndRow(runEndAllocationFailed)->text);
        closeCameraSession(session, printf);
        return runEndExitStatus(runEndAllocationFailed);
    }
    // From here Ctrl-C ends the watch with the stream stopped and the camera closed.
    watchInterrupted = 0;
    void (*previousHandler)(int) = signal(SIGINT, noteWatchInterrupt);

    SessionStreamOptions streamOptions{};
    streamOptions.oneAcquisitionPerFrame = options->oneAcquisitionPerFrame;
    SessionFailure failure{};
    RunEnd end = runEndCount;
    WatchCounts counts{};
    double seconds = 0;
    bool started = startCameraSessionStream(session, &streamOptions, &failure);
    if (!started) {
        printf("%s", failure.text);
        end = failure.end;
    } else {
        if (!options->quiet) {
            printf("tavik_grab: Watching; Ctrl-C stops.\n");
            fflush(stdout);
        }
        end = watchStream(session, options, pixels, &counts, &seconds);
        SessionStreamState finalState;
        stopCameraSessionStream(session, &finalState);
        // A thread that ended early, or a stop the driver refused: said, whatever else ended the watch.
        if (sessionStreamEndFailure(&finalState, &failure)) {
            printf("%s", failure.text);
            if (end == runEndCount) {
                end = runEndStreamFailed;
            }
        }
    }
    QCam_Err closeStatus = closeCameraSession(session, printf);
    free(pixels);
    signal(SIGINT, previousHandler != SIG_ERR ? previousHandler : SIG_DFL);

    if (started) {
        char during[48];
        snprintf(during, sizeof during, " in %.1f s", seconds);
        printWatchLine(counts, seconds > 0 ? static_cast<double>(counts.frames) / seconds : 0.0, during);
    }
    if (end == runEndInterrupted) {
        printf("tavik_grab: Interrupted after %llu frames.\n", static_cast<unsigned long long>(counts.frames));
        return runEndExitStatus(runEndInterrupted);
    }
    if (end != runEndCount) {
        return runEndExitStatus(end);
    }
    bool clean = counts.failed == 0 && closeStatus == qerrSuccess;
    return runEndExitStatus(clean ? runEndFramesHandedBack : runEndGrabOrCloseFailed);
}
