// The exit statuses of the console tester and of python3 -m tavik_grab, one number for each kind of end.
#ifndef TAVIK_CORE_EXIT_STATUSES_H
#define TAVIK_CORE_EXIT_STATUSES_H

// So that a script can tell a good frame from every kind of failure. Which end has which status is
// the table of ends' (run_ends.cpp); the numbers are the ones scripts have been written against.
enum RunExitStatus {
    exitFrameGrabbed = 0,       // reports printed, every grab and the close succeeded; or the list printed
    exitGrabEndedByFailure = 1, // load, listing, open, settings, information query or allocation failed, or
                                // settings asked of a driver that cannot apply them; no report
    exitNoUsableCamera = 2,     // no camera, the chosen camera in use or not in the list; no report
    exitGrabOrCloseFailed = 3,  // reports printed, but a grab or the close failed
    exitReportNotWritten = 4,   // standard output was closed or took less than all of it; wins over the others
    exitSaveFailed = 5,         // the frames could not be saved (found before the load or after the grab)
    exitInterrupted = 130,      // a recording stopped by Ctrl-C (the file holds the frames grabbed until then), or a
                                // watch (the stream stopped and the camera closed all the same)
    exitBadArgument = 2,        // the command line was refused; nothing was loaded
    exitEmptyFrame = 2,         // python3 -m tavik_grab: the frame has no pixels, as scripts/grab says of one
    exitNone = -1               // an end that neither command reaches (the plug-in's own, say)
};

#endif
