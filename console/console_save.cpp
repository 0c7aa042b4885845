// The console's --save over the frame-file library, and the recording's Ctrl-C and progress line.
#include "console_save.h"

#include <stdio.h>

#include "run_ends.h"

#ifdef TAVIK_HAVE_FRAMEFILE
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "frame_report.h"
#include "frame_file.h"
#include "frame_page_writer.h"
#include "frame_recording.h"

namespace {

// Volatile sig_atomic_t is the type the language lets a signal handler write while the main code
// reads it.
volatile sig_atomic_t interruptRequested = 0;

// Only sets the flag, since stdio and file work are not allowed in a signal handler;
// recordConsoleFrame acts on it after the frame in hand.
void noteInterrupt(int) {
    interruptRequested = 1;
}

// A monotonic clock, so setting the system time during a run cannot bend the rate. Its zero point
// is arbitrary: only differences mean anything.
double secondsNow() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A failed save's reason goes to standard error, as the refusals do, so that it is seen when standard
// output is a file, a pipe or full; the report before it is flushed first, so that the two keep their
// order where both go to one place.
void sayWhySaveFailed(const char *reason) {
    fflush(stdout);
    fprintf(stderr, "%s\n", reason);
}

}  // namespace

struct ConsoleRecording {
    FrameRecording pages;
    // On a stream the pages are written on the writer's thread, from the buffers the stream lends.
    FrameHandBack *handBack;
    FramePageWriter *writer;
    MessageSink sink;
    bool progressShown;   // standard error is a terminal
    double started;
    double lastShown;
    struct sigaction previous;
    bool handlingInterrupt;  // previous is to be put back
};

namespace {

ConsoleRecording theRecording;  // one run at a time in the console: no allocation for it

void showProgress(ConsoleRecording *recording, bool final) {
    double now = secondsNow();
    if (!recording->progressShown || (!final && now - recording->lastShown < 0.2)) {
        return;
    }
    recording->lastShown = now;
    double elapsed = now - recording->started;
    uint32_t written = recording->writer != nullptr ? framePagesWrittenSoFar(recording->writer)
                                                    : recording->pages.pagesWritten;
    fprintf(stderr, "\rtavik_grab: %u of %u frames written, %.1f frames/s", static_cast<unsigned>(written),
            static_cast<unsigned>(recording->pages.frameCount), elapsed > 0 ? written / elapsed : 0.0);
    if (final) {
        fputc('\n', stderr);
    }
}

// Each frame is reported, and its page written before the next grab (or, its buffer lent on a
// stream, queued for the writer's thread); Ctrl-C ends the series here.
bool recordConsoleFrame(void *context, const TakenFrame *taken) {
    ConsoleRecording *recording = static_cast<ConsoleRecording *>(context);
    printFrameReport(recording->sink, taken->frame, recording->pages.outcome->streamed ? &taken->stamp : nullptr);
    bool stop = interruptRequested != 0;
    bool written;
    if (taken->bufferLent) {
        written = queueFramePage(recording->writer, taken);
    } else {
        bool last = stop || taken->index + 1 == recording->pages.frameCount;
        written = recordFrame(&recording->pages, taken->index, taken->frame, taken->status, &taken->stamp, last);
    }
    showProgress(recording, false);
    return written && !stop;
}

}  // namespace

int openConsoleSave(const ConsoleOptions *options, const GrabOutcome *outcome) {
    if (options == nullptr || options->savePath == nullptr) {
        return consoleSaveProceed;
    }
    // The file is opened here, before the driver is loaded: what the file system refuses is refused
    // before a camera is touched.
    FrameRecording *pages = &theRecording.pages;
    FrameFileCheck refusal =
        startFrameRecording(pages, options->savePath, options->overwrite, options->frameCount, outcome);
    pages->settings = options->settings;
    switch (refusal) {
    case frameFileCheckPassed:
        return consoleSaveProceed;
    case frameFileCheckRefused:
        fprintf(stderr, "%s\n", pages->message);
        return runEndExitStatus(runEndBadArgument);
    case frameFileCheckExists:
        sayWhySaveFailed(pages->message);
        return runEndExitStatus(runEndFileExists);
    case frameFileCheckCannotWrite:
        break;
    }
    sayWhySaveFailed(pages->message);
    return runEndExitStatus(runEndSaveFailed);
}

void abandonConsoleSave() {
    if (theRecording.handlingInterrupt) {
        sigaction(SIGINT, &theRecording.previous, nullptr);
        theRecording.handlingInterrupt = false;
    }
    stopFramePageWriter(theRecording.writer);  // nothing was queued to it
    theRecording.writer = nullptr;
    releaseFrameHandBack(theRecording.handBack);
    theRecording.handBack = nullptr;
    finishFrameRecording(&theRecording.pages, qerrSuccess);  // nothing in it: the temporary file is removed
    releaseFrameRecording(&theRecording.pages);
}

ConsoleRecording *startConsoleRecording(const ConsoleOptions *, GrabRequest *request, MessageSink sink) {
    ConsoleRecording *recording = &theRecording;
    recording->sink = sink;
    recording->progressShown = isatty(STDERR_FILENO) != 0;
    recording->started = secondsNow();
    recording->lastShown = 0;
    interruptRequested = 0;
    struct sigaction handling = {};
    handling.sa_handler = noteInterrupt;
    sigemptyset(&handling.sa_mask);
    sigaction(SIGINT, &handling, &recording->previous);
    recording->handlingInterrupt = true;
    request->reuseOneFrameBuffer = true;
    request->afterFrame = recordConsoleFrame;
    request->afterFrameContext = recording;
    // Without a writer's thread (no memory or no thread for it) the hook writes each page itself.
    recording->handBack = createFrameHandBack(streamRingBuffers);
    recording->writer = startFramePageWriter(&recording->pages, recording->handBack);
    request->handBack = recording->writer != nullptr ? recording->handBack : nullptr;
    return recording;
}

bool finishConsoleRecording(ConsoleRecording *recording, QCam_Err closeStatus, bool *interrupted) {
    sigaction(SIGINT, &recording->previous, nullptr);
    recording->handlingInterrupt = false;
    *interrupted = interruptRequested != 0;
    stopFramePageWriter(recording->writer);
    recording->writer = nullptr;
    releaseFrameHandBack(recording->handBack);
    recording->handBack = nullptr;
    bool saved = finishFrameRecording(&recording->pages, closeStatus);
    showProgress(recording, true);
    releaseFrameRecording(&recording->pages);
    if (!saved) {
        sayWhySaveFailed(recording->pages.message);
    }
    return saved;
}

bool saveConsoleFrame(const CameraFrame *frame, const GrabOutcome *outcome, QCam_Err grabStatus) {
    // The one frame goes through the recording's rules: a failed grab has no picture to save.
    FrameRecording *pages = &theRecording.pages;
    recordFrame(pages, 0, frame, grabStatus, nullptr, true);
    bool saved = finishFrameRecording(pages, outcome->closeStatus);
    releaseFrameRecording(pages);
    if (!saved) {
        sayWhySaveFailed(pages->message);
    }
    return saved;
}

#else  // a build without libtiff and libpng

int openConsoleSave(const ConsoleOptions *options, const GrabOutcome *) {
    if (options == nullptr || options->savePath == nullptr) {
        return consoleSaveProceed;
    }
    fprintf(stderr, "%s\n", "tavik_grab: --save is not in this build (it is built where libtiff and libpng are found).");
    return runEndExitStatus(runEndBadArgument);
}

void abandonConsoleSave() {}

ConsoleRecording *startConsoleRecording(const ConsoleOptions *, GrabRequest *, MessageSink) {
    return nullptr;
}

bool finishConsoleRecording(ConsoleRecording *, QCam_Err, bool *interrupted) {
    *interrupted = false;
    return false;
}

bool saveConsoleFrame(const CameraFrame *, const GrabOutcome *, QCam_Err) {
    return false;
}

#endif
