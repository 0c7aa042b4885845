// The console tester tavik_grab: a grab from a command prompt, reported field by field.
#include <stdio.h>
#include <stdlib.h>

#include "console_grab.h"
#include "console_options.h"
#include "console_version.h"
#include "console_watch.h"
#include "run_ends.h"
#include "standard_streams.h"

namespace {

int runCommandLine(int argc, char **argv) {
    ConsoleOptions options;
    char error[consoleErrorSize];
    switch (parseConsoleOptions(argc, argv, &options, error, sizeof error)) {
    case consoleHelp:
        fputs(consoleUsage, stdout);
        return runEndExitStatus(runEndAnswered);
    case consoleVersion:
        return runConsoleVersion();
    case consoleBadArgument:
        fprintf(stderr, "tavik_grab: %s\n%s", error, consoleUsage);
        return runEndExitStatus(runEndBadArgument);
    case consoleRun:
        break;
    }
    if (options.watch) {
        return runConsoleWatch(&options);
    }
    const ConsoleHeap standardHeap{calloc, free};
    return runConsoleGrabWith(&standardHeap, &options);
}

}  // namespace

// The standard descriptors are held first, then the command line is read: help and a refused
// argument touch no driver, and --version loads it only to say which one it is. The environment and
// standard input are not read.
int main(int argc, char **argv) {
    StandardStreams streams = holdStandardDescriptors();
    return statusAfterReport(runCommandLine(argc, argv), &streams);
}
