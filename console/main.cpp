// The console tester tavik_grab: one grab from a command prompt, reported field by field.
#include <stdio.h>
#include <stdlib.h>

#include "frame_report.h"
#include "grab_sequence.h"

namespace {

// Exit statuses, so that a script can tell a good frame from every kind of failure.
enum ConsoleExitStatus {
    exitFrameGrabbed = 0,       // report printed; grab and close succeeded
    exitGrabEndedByFailure = 1, // load, listing, open, information query or allocation failed; no report
    exitNoUsableCamera = 2,     // no camera, or the first camera in use; no report
    exitGrabOrCloseFailed = 3   // report printed, but the grab or the close failed
};

void *allocZeroedFromHeap(uint32_t byteCount) {
    return calloc(byteCount, 1);
}

void printFailure(const char *message) {
    printf("%s", message);
}

}  // namespace

int main() {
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
    free(frame.pBuffer);

    bool grabbedCleanly = outcome.grabStatus == qerrSuccess && outcome.closeStatus == qerrSuccess;
    return grabbedCleanly ? exitFrameGrabbed : exitGrabOrCloseFailed;
}
