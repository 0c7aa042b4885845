// The console tester's front end to the grab: one run, from the driver's load to the buffer's release.
#ifndef TAVIK_CONSOLE_CONSOLE_GRAB_H
#define TAVIK_CONSOLE_CONSOLE_GRAB_H

#include <stddef.h>

#include "console_options.h"

// Exit statuses, so that a script can tell a good frame from every kind of failure.
enum ConsoleExitStatus {
    exitFrameGrabbed = 0,       // reports printed, every grab and the close succeeded; or the list printed
    exitGrabEndedByFailure = 1, // load, listing, open, settings, information query or allocation failed, or
                                // settings asked of a driver that cannot apply them; no report
    exitNoUsableCamera = 2,     // no camera, the chosen camera in use or not in the list; no report
    exitGrabOrCloseFailed = 3,  // reports printed, but a grab or the close failed
    exitReportNotWritten = 4,   // standard output was closed or took less than all of it; wins over the others
    exitSaveFailed = 5,         // --save: the frames could not be saved (found before the load or after the grab)
    exitInterrupted = 130,      // a recording stopped by Ctrl-C; the file holds the frames grabbed until then
    exitBadArgument = 2         // the command line was refused; nothing was loaded
};

// The run's exit status from how the grab went and how its save went: a failed save wins over the
// grab's own status, an interrupted recording over a clean one. The report not written (4) wins over
// all of them, in main (statusAfterReport), once the run is over.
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
