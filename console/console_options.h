// The console tester's command line: which camera, how many frames, the camera's settings, list only, quiet,
// the stream, save, watch, help, version.
#ifndef TAVIK_CONSOLE_CONSOLE_OPTIONS_H
#define TAVIK_CONSOLE_CONSOLE_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "grab_sequence.h"
#include "camera_settings.h"

struct ConsoleOptions {
    GrabCameraChoice choice;
    uint32_t cameraPosition;  // from --camera K: K - 1
    int64_t uniqueId;
    uint32_t frameCount;      // 1 unless --frames
    bool framesGiven;         // --frames was given (a watch ends after frameCount frames only then)
    bool listOnly;
    bool quiet;
    bool oneAcquisitionPerFrame;  // --no-stream
    char settings[settingsTextSize];  // the --set pairs in their order, separated by spaces; empty: none
    const char *savePath;     // --save FILE: argv's own text; null without
    bool overwrite;           // --overwrite: an existing FILE is replaced
    bool watch;               // --watch: the camera kept open, its stream watched until Ctrl-C or --frames N
};

enum ConsoleParse {
    consoleRun,        // options holds what to do
    consoleHelp,       // --help or -h: print the usage on standard output, load nothing
    consoleVersion,    // --version: print the version, then load the driver and say which it is
    consoleBadArgument // error holds one line saying which argument and why
};

enum { consoleErrorSize = 256 };

// Reads argv[1] to argv[argc - 1]. Nothing is loaded or allocated here.
ConsoleParse parseConsoleOptions(int argc, const char *const *argv, ConsoleOptions *options, char *error,
                                 size_t errorSize);

// Every form of the command line, and what each option does.
extern const char consoleUsage[];

#endif
