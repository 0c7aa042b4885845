// The console's choices for the grab: printf, the standard heap, failures printed, no second load.
#include "console_grab.h"

#include <stdio.h>

#include "console_version.h"
#include "frame_report.h"
#include "grab_sequence.h"

namespace {

// context: the run's ConsoleHeap.
void *allocZeroedFromHeap(void *context, uint32_t byteCount) {
    return static_cast<const ConsoleHeap *>(context)->allocZeroed(byteCount, 1);
}

void *allocSeriesFromHeap(void *context, size_t byteCount) {
    return static_cast<const ConsoleHeap *>(context)->allocZeroed(byteCount, 1);
}

void printFailure(void *, const char *message) {
    printf("%s", message);
}

}  // namespace

int runConsoleGrab(const ConsoleHeap *heap) {
    return runConsoleGrabWith(heap, nullptr);
}

int runConsoleGrabWith(const ConsoleHeap *heap, const ConsoleOptions *options) {
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printf;
    frontEnd.allocZeroed = allocZeroedFromHeap;
    frontEnd.fail = printFailure;
    frontEnd.acceptLoadedDriver = false;
    frontEnd.context = const_cast<ConsoleHeap *>(heap);

    GrabRequest request{};
    CameraFrame oneFrame{};
    CameraFrame *frames = &oneFrame;
    if (options != nullptr) {
        request.choice = options->choice;
        request.cameraPosition = options->cameraPosition;
        request.cameraNumberBase = 1;
        request.uniqueId = options->uniqueId;
        request.frameCount = options->frameCount;
        request.listOnly = options->listOnly;
        request.progress = options->quiet ? discardMessage : nullptr;
        request.settings = options->settings;
        // A series takes its records and its one buffer from the heap; one frame stays as it always was.
        if (options->frameCount > 1 && !options->listOnly) {
            request.allocSeriesZeroed = allocSeriesFromHeap;
            frames = static_cast<CameraFrame *>(heap->allocZeroed(options->frameCount, sizeof(CameraFrame)));
            if (frames == nullptr) {
                printf("tavik_grab: No memory for the records of %u frames.\n",
                       static_cast<unsigned>(options->frameCount));
                return exitGrabEndedByFailure;
            }
        }
    }

    GrabOutcome outcome{};
    bool handedBack = runGrabRequest(&frontEnd, &request, frames, &outcome);
    int exitStatus = exitNoUsableCamera;
    if (handedBack) {
        for (uint32_t k = 0; k < outcome.framesGrabbed; ++k) {
            printFrameReport(frontEnd.sink, &frames[k]);
        }
        heap->release(outcome.buffer);
        bool grabbedCleanly = outcome.failedGrabs == 0 && outcome.closeStatus == qerrSuccess;
        exitStatus = grabbedCleanly ? exitFrameGrabbed : exitGrabOrCloseFailed;
    } else if (outcome.end == grabListed) {
        // After the list: which driver gave it, since a simulator lists cameras as readily as a real one.
        if (!options->quiet) {
            static DriverIdentity identity;
            identifyLoadedDriver(&identity);
            printDriverLines(&identity);
        }
        exitStatus = exitFrameGrabbed;
    } else if (outcome.end == grabEndedByFailure || outcome.end == grabSettingsNotSupported) {
        exitStatus = exitGrabEndedByFailure;
    }
    if (frames != &oneFrame) {
        heap->release(frames);
    }
    return exitStatus;
}
