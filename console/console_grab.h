// The console tester's front end to the grab: one run, from the driver's load to the buffer's release.
#ifndef TAVIK_CONSOLE_CONSOLE_GRAB_H
#define TAVIK_CONSOLE_CONSOLE_GRAB_H

#include <stddef.h>

#include "console_options.h"

// The run's exit status (exit_statuses.h) from how the grab went and how its save went: a failed save
// wins over the grab's own status, an interrupted recording over a clean one. The report not written
// wins over all of them, in main (statusAfterReport), once the run is over.
int consoleExitStatus(int grabExitStatus, bool saveFailed, bool interrupted);

// The standard heap's zeroing allocation and its release (calloc and free), as a pair so that the
// buffer always goes back to the heap it came from.
struct ConsoleHeap {
    void *(*allocZeroed)(size_t count, size_t elementSize);
    void (*release)(void *block);
};

// Grabs once, prints everything on standard output and answers the exit status.
int runConsoleGrab(const ConsoleHeap *heap);

// The same with the command line's choices; null options are those of a bare tavik_grab.
int runConsoleGrabWith(const ConsoleHeap *heap, const ConsoleOptions *options);

#endif
