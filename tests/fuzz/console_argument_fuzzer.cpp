// libFuzzer harness: the console's command line from the input (arguments separated by NULs, any
// bytes within them), read and, when it asks for a grab, run against the scripted driver with a
// camera list the input chooses. Every run must close each camera it opened once and give back every
// block it took from its heap; the sanitizers catch the rest.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "console_grab.h"
#include "console_options.h"
#include "fuzz_cameras.h"
#include "fuzz_input.h"
#include "scripted_driver.h"

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "invariant violated: %s\n", what);
        abort();
    }
}

int heapBlocksOut, heapStrayReleases;
void *countingCalloc(size_t count, size_t size) {
    void *block = calloc(count, size);
    heapBlocksOut += block != nullptr ? 1 : 0;
    return block;
}
void countingFree(void *block) {
    if (block != nullptr) {
        heapStrayReleases += heapBlocksOut == 0 ? 1 : 0;
        --heapBlocksOut;
    }
    free(block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The reports and the usage would only slow every run.
    if (freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    return 0;
}

// The first three bytes are the camera list; the rest the arguments after the program's name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input{data, size, 0};
    resetScriptedDriver();
    scriptFuzzCameras(&input);
    std::vector<std::string> arguments{"tavik_grab"};
    std::string argument;
    for (size_t k = input.position; k < size; ++k) {
        if (data[k] == '\0') {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += static_cast<char>(data[k]);
        }
    }
    if (size > input.position) {
        arguments.push_back(argument);
    }
    std::vector<const char *> argv;
    for (const std::string &a : arguments) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);

    ConsoleOptions options;
    char error[consoleErrorSize];
    ConsoleParse parse = parseConsoleOptions(static_cast<int>(arguments.size()), argv.data(), &options, error,
                                             sizeof error);
    check(driverRecord.calls.empty(), "the command line's reading called the driver");
    if (parse == consoleBadArgument) {
        check(memchr(error, '\0', sizeof error) != nullptr, "a refusal without its end");
    }
    // A run of more frames than this would only repeat the same grab: its reading was checked.
    if (parse != consoleRun || options.frameCount > 64) {
        return 0;
    }
    heapBlocksOut = heapStrayReleases = 0;
    const ConsoleHeap heap{countingCalloc, countingFree};
    runConsoleGrabWith(&heap, &options);
    fflush(stdout);
    check(scriptedCallsOf("open") <= 1, "a camera opened twice in one run");
    check(scriptedCallsOf("close") == scriptedCallsOf("open"), "the opens and closes differ");
    check(!driverRecord.cameraOpen, "the camera was left open");
    check(heapBlocksOut == 0 && heapStrayReleases == 0, "a heap block kept or freed amiss");
    return 0;
}
