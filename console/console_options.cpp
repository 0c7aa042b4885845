// Reads the console tester's options; anything it does not know is refused before the driver is touched.
#include "console_options.h"

#include <stdio.h>
#include <string.h>

#include "request_options.h"

// Turns argv into a filled ConsoleOptions, or into one line of error text, and holds the usage
// text that describes the same options. The parser walks the arguments once, finds each one in the
// shared request-option table and passes its value to takeCommandLineOption, which gathers
// everything in a CommandLineRequest. Once the loop is over, checkRequestOptions judges the
// options given as a set, and then the request's numbers and bits are translated into the fields
// the console uses. Help and version leave from inside the loop, before that check.
const char consoleUsage[] =
    "Usage: tavik_grab [--camera K | --unique-id U] [--frames N [--no-stream]] [--set NAME=VALUE]...\n"
    "                  [--save FILE [--overwrite]] [--quiet]\n"
    "       tavik_grab --watch [--camera K | --unique-id U] [--frames N] [--no-stream] [--set NAME=VALUE]...\n"
    "                  [--quiet]\n"
    "       tavik_grab --list [--quiet]\n"
    "       tavik_grab --help | -h | --version\n"
    "Grabs from a camera through QCamDriver and prints every field of each frame record.\n"
    "  --camera K      the K-th camera of the driver's list, counting from 1: the one listed as\n"
    "                  \"Found camera (K-1)\" (default: the first)\n"
    "  --unique-id U   the listed camera whose uniqueId is U\n"
    "  --frames N      N frames (1 to 2147483647), the camera opened and closed once; one report per frame.\n"
    "                  Where the driver has a stream, N consecutive frames of the camera at its own rate,\n"
    "                  each report then with the stream's frameId, timeStampNs and lostBefore, and the\n"
    "                  frames the camera sent that no buffer held said once\n"
    "  --no-stream     one acquisition per frame instead (the camera started and stopped for each), for\n"
    "                  a time-lapse; the same as ever with a driver that has no stream\n"
    "  --set NAME=VALUE\n"
    "                  set the camera's feature NAME, by the camera's own name (the simulated camera's:\n"
    "                  ExposureTime=5000, Gain=2), after the open and before the image-size query, once\n"
    "                  for all frames; repeatable, applied in the order given.\n"
    "                  The settings stay on the camera after the grab. A driver that cannot apply\n"
    "                  settings refuses them before any camera is opened\n"
    "  --save FILE     keep the frames as the camera gave them, by FILE's extension: .tif or .tiff (one\n"
    "                  page a frame, each written as it is grabbed, on a thread of its own from a ring of\n"
    "                  8 buffers on a stream), .png or .pgm (one frame)\n"
    "  --overwrite     replace FILE when it exists (else it is kept and nothing is grabbed)\n"
    "  --watch         keep the camera open with its stream running in the background and print one\n"
    "                  line a second, \"tavik_grab: F frames, R frames/s, L lost\" (every frame so far, the\n"
    "                  rate over the last second, the frames the camera sent that the watch did not get),\n"
    "                  until Ctrl-C, or with --frames N until N frames came; then the stream is stopped,\n"
    "                  the camera closed and one line said of the whole watch\n"
    "  --list          list the cameras only, then the driver's file and name; no camera is opened,\n"
    "                  so it takes none of the grab's options (--quiet alone)\n"
    "  --quiet         no banner and no camera list: only failures (and the frame reports)\n"
    "  --help, -h      this text\n"
    "  --version       the version, then the driver's file and the name it gives itself\n"
    "Every option but --set is given once at most.\n"
    "Exit status: 0 frames grabbed and reported (or listed), 1 loading, listing, opening, the settings\n"
    "(refused, or a driver that cannot apply them), the image-size query or an allocation failed, 2 no\n"
    "camera, the chosen camera in use or not in the list, or a bad argument, 3 reported but a grab, the\n"
    "stream (ended early, or its stop failed) or the close failed, 4 the report could not be written to\n"
    "standard output (closed or full), whatever else happened, 5 the frames could not be saved to FILE,\n"
    "130 a recording stopped by Ctrl-C (FILE holds the frames grabbed until then) or a watch stopped by\n"
    "Ctrl-C (the camera closed all the same).\n";

ConsoleParse parseConsoleOptions(int argc, const char *const *argv, ConsoleOptions *options, char *error,
                                 size_t errorSize) {
    *options = ConsoleOptions{};
    // The reset above leaves zero here, but a run without --frames still asks for one frame.
    options->frameCount = 1;
    CommandLineRequest request;
    // The request is handed options->settings itself as the buffer for the --set pairs, which is
    // why nothing copies the settings after the loop.
    beginCommandLineRequest(&request, options->settings, sizeof options->settings);
    for (int index = 1; index < argc; ++index) {
        const char *argument = argv[index];
        // Arguments count in order: an unknown argument before --help is refused first, while one
        // after it is never looked at. In "--camera --help" the second word is consumed as the
        // camera's value and does not reach this test.
        if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
            return consoleHelp;
        }
        if (strcmp(argument, "--version") == 0) {
            return consoleVersion;
        }
        // The options with a value take it as the next argument or after "=".
        const char *equals = strncmp(argument, "--", 2) == 0 ? strchr(argument, '=') : nullptr;
        // The name ends at the first equals sign, so "--set=Gain=2" gives the 5-character name
        // "--set" and leaves "Gain=2" whole as the value.
        size_t nameLength = equals != nullptr ? static_cast<size_t>(equals - argument) : strlen(argument);
        RequestOption option = findRequestOption(frontEndCommandLine, argument, nameLength);
        const RequestOptionRow *row = option != requestOptionCount ? requestOptionRow(option) : nullptr;
        // On the command line both kinds stand alone: being present is their whole meaning, so
        // they neither take the next argument nor accept "=".
        bool flag = row != nullptr && (row->kind == valueFlag || row->kind == valueTruth);
        // python3 -m tavik_grab's live view needs a window, which the console has not.
        if (row == nullptr || option == requestLive || (flag && equals != nullptr)) {
            // The argument is quoted whole, with any "=value" part, so a flag written as --quiet=1
            // is shown just as it was typed.
            snprintf(error, errorSize, "unknown argument '%s'", argument);
            return consoleBadArgument;
        }
        // "--save=" yields an empty string and not null, so the following argument is not taken in
        // its place.
        const char *value = equals != nullptr ? equals + 1 : nullptr;
        if (!flag && value == nullptr) {
            if (index + 1 == argc) {
                snprintf(error, errorSize, "%s needs a value", row->name[frontEndCommandLine]);
                return consoleBadArgument;
            }
            // Advancing index here keeps the loop from reading the value as an option. The next
            // argument is taken even if it begins with dashes.
            value = argv[++index];
        }
        // A flag arrives here with a null value.
        if (!takeCommandLineOption(&request, option, value, error, errorSize)) {
            return consoleBadArgument;
        }
    }
    // This waits until every argument is read, so the verdict on a combination does not depend on
    // the order in which it was typed.
    if (!checkRequestOptions(request.given, frontEndCommandLine, error, errorSize)) {
        return consoleBadArgument;
    }
    if ((request.given & requestOptionBit(requestCamera)) != 0) {
        options->choice = chooseListPosition;
        // --camera 1 becomes position 0. The number must be at least 1 here, since 0 would wrap to
        // 4294967295.
        options->cameraPosition = static_cast<uint32_t>(request.number[requestCamera] - 1);
    }
    if ((request.given & requestOptionBit(requestUniqueId)) != 0) {
        // With neither --camera nor --unique-id, choice keeps the zero value from the reset.
        options->choice = chooseUniqueId;
        options->uniqueId = request.number[requestUniqueId];
    }
    if ((request.given & requestOptionBit(requestFrames)) != 0) {
        options->frameCount = static_cast<uint32_t>(request.number[requestFrames]);
        // Tells an explicit --frames 1 from the default count of 1, which frameCount alone cannot
        // do.
        options->framesGiven = true;
    }
    options->listOnly = (request.given & requestOptionBit(requestList)) != 0;
    options->quiet = (request.given & requestOptionBit(requestQuiet)) != 0;
    // The bit's sense is inverted: on this command line the option is spelled --no-stream, so its
    // presence turns the stream off.
    options->oneAcquisitionPerFrame = (request.given & requestOptionBit(requestStream)) != 0;
    // This points into argv, so argv must outlive options.
    options->savePath = request.file[requestSave];
    options->overwrite = (request.given & requestOptionBit(requestOverwrite)) != 0;
    options->watch = (request.given & requestOptionBit(requestWatch)) != 0;
    return consoleRun;
}
