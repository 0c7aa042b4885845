// The console tester's front end to the grab: one run, from the driver's load to the buffer's release.
#ifndef TAVIK_CONSOLE_CONSOLE_GRAB_H
#define TAVIK_CONSOLE_CONSOLE_GRAB_H

#include <stddef.h>

// Exit statuses, so that a script can tell a good frame from every kind of failure.
enum ConsoleExitStatus {
    exitFrameGrabbed = 0,       // report printed; grab and close succeeded
    exitGrabEndedByFailure = 1, // load, listing, open, information query or allocation failed; no report
    exitNoUsableCamera = 2,     // no camera, or the first camera in use; no report
    exitGrabOrCloseFailed = 3   // report printed, but the grab or the close failed
};

// The standard heap's zeroing allocation and its release (calloc and free), as a pair so that the
// buffer always goes back to the heap it came from.
struct ConsoleHeap {
    void *(*allocZeroed)(size_t count, size_t elementSize);
    void (*release)(void *block);
};

// Grabs once, prints everything on standard output and answers the exit status.
int runConsoleGrab(const ConsoleHeap *heap);

#endif
