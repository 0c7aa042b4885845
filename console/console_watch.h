// The console's --watch: the camera kept open, its stream in the background, one line a second.
#ifndef TAVIK_CONSOLE_CONSOLE_WATCH_H
#define TAVIK_CONSOLE_CONSOLE_WATCH_H

#include "console_options.h"

// Opens the chosen camera as a grab does (its texts, --set applied), starts its stream in the background
// and prints "tavik_grab: F frames, R frames/s, L lost" once a second until Ctrl-C, the stream's end or
// options->frameCount frames (when --frames was given); then stops the stream, closes the camera and
// sums the watch up in one line. The exit status: the open's failures as a grab's, 0 for a watch that
// got its frames and closed well, 3 for a stream that failed or ended early, a frame that failed or
// the close failed, 130 (runEndInterrupted) after Ctrl-C.
int runConsoleWatch(const ConsoleOptions *options);

#endif
