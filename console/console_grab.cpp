// The console's choices for the grab: printf, the standard heap, failures printed, no second load.
#include "console_grab.h"

#include <stdio.h>

#include "console_save.h"
#include "console_version.h"
#include "frame_report.h"
#include "grab_sequence.h"

namespace {

// context: the run's ConsoleHeap.
void *allocZeroedFromHeap(void *context, size_t byteCount) {
    return static_cast<const ConsoleHeap *>(context)->allocZeroed(byteCount, 1);
}

void printFailure(void *, const char *message) {
    printf("%s", message);
}

}  // namespace

int consoleExitStatus(int grabExitStatus, bool saveFailed, bool interrupted) {
    if (saveFailed) {
        return runEndExitStatus(runEndSaveFailed);
    }
    if (interrupted) {
        return runEndExitStatus(runEndInterrupted);
    }
    return grabExitStatus;
}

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

    // What cannot be saved is refused before the driver is loaded: the file is opened here.
    GrabOutcome outcome{};
    int refusal = openConsoleSave(options, &outcome);
    if (refusal != consoleSaveProceed) {
        return refusal;
    }
    const bool saving = options != nullptr && options->savePath != nullptr;
    const bool recording = saving && options->frameCount > 1;

    GrabRequest request{};
    ConsoleRecording *pages = nullptr;
    CameraFrame oneFrame{};
    CameraFrame *frames = &oneFrame;
    FrameStamp oneStamp{};
    FrameStamp *stamps = &oneStamp;
    if (recording) {
        // Each frame is reported and written as it comes, in the memory of a ring of frames (one frame
        // with one acquisition per frame) and one record.
        pages = startConsoleRecording(options, &request, frontEnd.sink);
    }
    if (options != nullptr) {
        request.choice = options->choice;
        request.cameraPosition = options->cameraPosition;
        request.cameraNumberBase = 1;
        request.uniqueId = options->uniqueId;
        request.frameCount = options->frameCount;
        request.listOnly = options->listOnly;
        request.progress = options->quiet ? discardMessage : nullptr;
        request.settings = options->settings;
        request.oneAcquisitionPerFrame = options->oneAcquisitionPerFrame;
        // A series takes its records and stamps from the heap; one frame stays as it always was.
        if (options->frameCount > 1 && !options->listOnly && !recording) {
            frames = static_cast<CameraFrame *>(heap->allocZeroed(options->frameCount, sizeof(CameraFrame)));
            stamps = frames != nullptr
                         ? static_cast<FrameStamp *>(heap->allocZeroed(options->frameCount, sizeof(FrameStamp)))
                         : nullptr;
            if (stamps == nullptr) {
                if (frames != nullptr) {
                    heap->release(frames);
                }
                printf("tavik_grab: No memory for the records of %u frames.\n",
                       static_cast<unsigned>(options->frameCount));
                if (saving) {
                    abandonConsoleSave();
                }
                return runEndExitStatus(runEndAllocationFailed);
            }
            request.frameStamps = stamps;
        }
    }

    bool handedBack = runGrabSequence(&frontEnd, &request, frames, &outcome);
    int exitStatus = runEndExitStatus(runEndOfOutcome(&outcome));
    if (handedBack) {
        bool saveFailed = false;
        bool interrupted = false;
        if (recording) {
            saveFailed = !finishConsoleRecording(pages, outcome.closeStatus, &interrupted);
        } else {
            // A stream's frames are reported with what the stream said of them.
            for (uint32_t k = 0; k < outcome.framesGrabbed; ++k) {
                printFrameReport(frontEnd.sink, &frames[k], outcome.streamed ? &stamps[k] : nullptr);
            }
            if (saving) {
                saveFailed = !saveConsoleFrame(&frames[0], &outcome, outcome.grabStatus);
            }
        }
        heap->release(outcome.buffer);
        bool grabbedCleanly =
            outcome.failedGrabs == 0 && outcome.closeStatus == qerrSuccess && outcome.streamStatus == qerrSuccess;
        RunEnd grabEnd = grabbedCleanly ? runEndFramesHandedBack : runEndGrabOrCloseFailed;
        exitStatus = consoleExitStatus(runEndExitStatus(grabEnd), saveFailed, interrupted);
        if (saving && !saveFailed && !options->quiet) {
            printf("tavik_grab: Saved %u frame%s to '%s'.\n", static_cast<unsigned>(outcome.framesGrabbed),
                   outcome.framesGrabbed == 1 ? "" : "s", options->savePath);
        }
        if (interrupted) {
            printf("tavik_grab: Interrupted after %u frames.\n", static_cast<unsigned>(outcome.framesGrabbed));
        }
    } else if (saving) {
        abandonConsoleSave();  // nothing was grabbed: the opened file removed, Ctrl-C's handler put back
    } else if (outcome.end == grabListed) {
        // After the list: which driver gave it, since a simulator lists cameras as readily as a real one.
        if (!options->quiet) {
            static DriverIdentity identity;
            identifyLoadedDriver(&identity);
            printDriverLines(&identity);
        }
    }
    if (frames != &oneFrame) {
        heap->release(frames);
        heap->release(stamps);
    }
    return exitStatus;
}
