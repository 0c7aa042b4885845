// The console's choices for the grab: printf, the standard heap, failures printed, no second load.
#include "console_grab.h"

#include <stdio.h>

#include "frame_report.h"
#include "grab_sequence.h"

namespace {

const ConsoleHeap *currentHeap = nullptr;

void *allocZeroedFromHeap(uint32_t byteCount) {
    return currentHeap->allocZeroed(byteCount, 1);
}

void printFailure(const char *message) {
    printf("%s", message);
}

}  // namespace

int runConsoleGrab(const ConsoleHeap *heap) {
    currentHeap = heap;
    GrabFrontEnd frontEnd{};
    frontEnd.sink = printf;
    frontEnd.allocZeroed = allocZeroedFromHeap;
    frontEnd.fail = printFailure;
    frontEnd.acceptLoadedDriver = false;

    CameraFrame frame{};
    GrabOutcome outcome{};
    if (!runGrabSequence(&frontEnd, &frame, &outcome)) {
        return outcome.end == grabEndedByFailure ? exitGrabEndedByFailure : exitNoUsableCamera;
    }

    printFrameReport(frontEnd.sink, &frame);
    heap->release(frame.pBuffer);

    bool grabbedCleanly = outcome.grabStatus == qerrSuccess && outcome.closeStatus == qerrSuccess;
    return grabbedCleanly ? exitFrameGrabbed : exitGrabOrCloseFailed;
}
