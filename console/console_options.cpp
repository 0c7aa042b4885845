// Reads the console tester's options; anything it does not know is refused before the driver is touched.
#include "console_options.h"

#include <stdio.h>
#include <string.h>

// One literal, joined from its pieces. It repeats limits that parseConsoleOptions enforces (1 to
// 2147483647 for --frames) and the numbers of ConsoleExitStatus, so a change to either has to be
// made here as well. Status 2 is described with two meanings because exitNoUsableCamera and
// exitBadArgument share that value.
const char consoleUsage[] =
    "Usage: tavik_grab [--camera K | --unique-id U] [--frames N] [--set NAME=VALUE]...\n"
    "                  [--save FILE [--overwrite]] [--quiet]\n"
    "       tavik_grab --list [--quiet]\n"
    "       tavik_grab --help | -h | --version\n"
    "Grabs from a camera through QCamDriver and prints every field of each frame record.\n"
    "  --camera K      the K-th camera of the driver's list, counting from 1: the one listed as\n"
    "                  \"Found camera (K-1)\" (default: the first)\n"
    "  --unique-id U   the listed camera whose uniqueId is U\n"
    "  --frames N      N frames (1 to 2147483647), the camera opened and closed once; one report per frame\n"
    "  --set NAME=VALUE\n"
    "                  set the camera's feature NAME, by the camera's own name (the simulated camera's:\n"
    "                  ExposureTime=5000, Gain=2), after the open and before the image-size query, once\n"
    "                  for all frames; repeatable, applied in the order given.\n"
    "                  The settings stay on the camera after the grab. A driver that cannot apply\n"
    "                  settings refuses them before any camera is opened\n"
    "  --save FILE     keep the frames as the camera gave them, by FILE's extension: .tif or .tiff (one\n"
    "                  page a frame, each written as it is grabbed), .png or .pgm (one frame)\n"
    "  --overwrite     replace FILE when it exists (else it is kept and nothing is grabbed)\n"
    "  --list          list the cameras only, then the driver's file and name; no camera is opened\n"
    "  --quiet         no banner and no camera list: only failures (and the frame reports)\n"
    "  --help, -h      this text\n"
    "  --version       the version, then the driver's file and the name it gives itself\n"
    "Exit status: 0 frames grabbed and reported (or listed), 1 loading, listing, opening, the settings\n"
    "(refused, or a driver that cannot apply them), the image-size query or an allocation failed, 2 no\n"
    "camera, the chosen camera in use or not in the list, or a bad argument, 3 reported but a grab or the\n"
    "close failed, 4 the report could not be written to standard output (closed or full), whatever else\n"
    "happened, 5 the frames could not be saved to FILE, 130 a recording stopped by Ctrl-C (FILE holds the\n"
    "frames grabbed until then).\n";

namespace {

// A whole decimal number from minimum to maximum: an optional minus sign, digits, nothing else.
bool parseWhole(const char *text, long long minimum, long long maximum, long long *value) {
    const char *digit = text;
    bool negative = *digit == '-';
    if (negative) {
        ++digit;
    }
    // Refuses both the empty text, as "--frames=" gives, and a minus sign with nothing after it.
    if (*digit == '\0') {
        return false;
    }
    unsigned long long magnitude = 0;
    // A negative number may have a magnitude one larger than a positive one, as INT64_MIN lies one
    // further from zero than INT64_MAX.
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return false;
        }
        unsigned d = static_cast<unsigned>(*digit - '0');
        // Tested before the multiplication, so that magnitude * 10 + d never passes limit. With
        // the positive limit and magnitude 922337203685477580, a next digit 7 gives exactly the
        // limit and is taken, while 8 lowers the quotient to 922337203685477579 and is refused.
        if (magnitude > (limit - d) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + d;
    }
    // A magnitude of 2^63 does not fit a long long, so INT64_MIN is given directly instead of by
    // negating. Leading zeros and "-0" are accepted, as 7 for "007" and 0 for "-0".
    long long number = negative ? (magnitude == limit ? INT64_MIN : -static_cast<long long>(magnitude))
                                : static_cast<long long>(magnitude);
    // The caller's number is written only after this test, so a refused text leaves it as it was.
    if (number < minimum || number > maximum) {
        return false;
    }
    *value = number;
    return true;
}

}  // namespace

// Walks the arguments once from left to right, filling options as it goes, then checks the
// combinations. The first refusal ends the walk with its message in error and options only partly
// filled, so options are for use only with consoleRun. savePath points into argv, which must
// therefore outlive options.
ConsoleParse parseConsoleOptions(int argc, const char *const *argv, ConsoleOptions *options, char *error,
                                 size_t errorSize) {
    *options = ConsoleOptions{};
    options->frameCount = 1;
    bool cameraGiven = false;
    bool uniqueIdGiven = false;
    bool framesGiven = false;
    SettingsTextBuilder settings;
    // Has to follow the reset of options above, because the builder works in options->settings and
    // the reset would wipe what it put there.
    beginSettingsText(&settings, options->settings, sizeof options->settings);
    for (int index = 1; index < argc; ++index) {
        const char *argument = argv[index];
        // Help and version end the walk at once: what follows them is not looked at, but a bad
        // argument before them has already been refused.
        if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
            return consoleHelp;
        }
        if (strcmp(argument, "--version") == 0) {
            return consoleVersion;
        }
        if (strcmp(argument, "--list") == 0) {
            options->listOnly = true;
            continue;
        }
        if (strcmp(argument, "--quiet") == 0) {
            options->quiet = true;
            continue;
        }
        if (strcmp(argument, "--overwrite") == 0) {
            options->overwrite = true;
            continue;
        }
        // The options with a value take it as the next argument or after "=".
        const char *names[] = {"--camera", "--unique-id", "--frames", "--set", "--save"};
        const char *name = nullptr;
        const char *value = nullptr;
        for (const char *candidate : names) {
            size_t length = strlen(candidate);
            // The character after the name must end the argument or be "=", so "--framesX" is not
            // taken for --frames. "--set=Gain=2" matches --set with the value "Gain=2", since only
            // the "=" right after the name is cut off.
            if (strncmp(argument, candidate, length) == 0 && (argument[length] == '\0' || argument[length] == '=')) {
                name = candidate;
                value = argument[length] == '=' ? argument + length + 1 : nullptr;
            }
        }
        if (name == nullptr) {
            snprintf(error, errorSize, "unknown argument '%s'", argument);
            return consoleBadArgument;
        }
        // Null means there was no "=" at all. "--save=" gives an empty value instead, so it does
        // not swallow the next argument.
        if (value == nullptr) {
            if (index + 1 == argc) {
                snprintf(error, errorSize, "%s needs a value", name);
                return consoleBadArgument;
            }
            // The next argument is taken whatever it begins with, which lets "--unique-id -5"
            // work; moving index on keeps the loop from reading it again as an option.
            value = argv[++index];
        }
        long long number = 0;
        if (strcmp(name, "--save") == 0) {
            // savePath itself serves as the mark that --save was given, so it needs no flag like
            // those of the numeric options.
            if (options->savePath != nullptr || *value == '\0') {
                snprintf(error, errorSize, "%s", options->savePath != nullptr ? "--save is given twice" : "--save needs a file name");
                return consoleBadArgument;
            }
            options->savePath = value;
            continue;
        }
        if (strcmp(name, "--set") == 0) {
            // The first "=" divides name from value, so a value may contain more of them: "A=b=c"
            // sets A to "b=c".
            const char *equals = strchr(value, '=');
            char reason[settingsErrorSize];
            if (equals == nullptr) {
                snprintf(error, errorSize, "--set takes NAME=VALUE, not '%.60s'", value);
                return consoleBadArgument;
            }
            // The name is passed with its length because it is not terminated: it runs straight on
            // into "=" within the argument. Repeats of --set are not refused here, unlike those of
            // the other options with a value.
            if (!appendSetting(&settings, value, static_cast<size_t>(equals - value), equals + 1, strlen(equals + 1),
                               reason, sizeof reason)) {
                snprintf(error, errorSize, "--set: %s", reason);
                return consoleBadArgument;
            }
        } else if (strcmp(name, "--camera") == 0) {
            // The repeat is tested first, so a second --camera is reported as such even when its
            // value is bad too.
            if (cameraGiven || !parseWhole(value, 1, INT32_MAX, &number)) {
                if (cameraGiven) {
                    snprintf(error, errorSize, "%s", "--camera is given twice");
                } else {
                    snprintf(error, errorSize, "--camera takes a whole number from 1 to 2147483647, not '%s'", value);
                }
                return consoleBadArgument;
            }
            cameraGiven = true;
            options->choice = chooseListPosition;
            // From the user's count from 1 to a position from 0: "--camera 1" gives 0. The minimum
            // of 1 keeps the subtraction from wrapping round in the unsigned type.
            options->cameraPosition = static_cast<uint32_t>(number - 1);
        } else if (strcmp(name, "--unique-id") == 0) {
            // The bounds are the whole 64-bit range, negative ids included, so only malformed or
            // overflowing text is refused.
            if (uniqueIdGiven || !parseWhole(value, INT64_MIN, INT64_MAX, &number)) {
                if (uniqueIdGiven) {
                    snprintf(error, errorSize, "%s", "--unique-id is given twice");
                } else {
                    snprintf(error, errorSize, "--unique-id takes a whole number, not '%s'", value);
                }
                return consoleBadArgument;
            }
            uniqueIdGiven = true;
            options->choice = chooseUniqueId;
            options->uniqueId = number;
        } else {
            // Reached for --frames as the one name left over. A name added to the list above
            // without a branch of its own would be read as a frame count.
            if (framesGiven || !parseWhole(value, 1, INT32_MAX, &number)) {
                if (framesGiven) {
                    snprintf(error, errorSize, "%s", "--frames is given twice");
                } else {
                    snprintf(error, errorSize, "--frames takes a whole number from 1 to 2147483647, not '%s'", value);
                }
                return consoleBadArgument;
            }
            framesGiven = true;
            options->frameCount = static_cast<uint32_t>(number);
        }
    }
    // The combinations are checked after the loop, so the order of the arguments does not matter:
    // "--overwrite --save a.tif" is as good as the reverse. Without this check, whichever of the
    // two came last would silently decide choice.
    if (cameraGiven && uniqueIdGiven) {
        snprintf(error, errorSize, "%s", "--camera and --unique-id each choose the camera: give one of them");
        return consoleBadArgument;
    }
    if (options->overwrite && options->savePath == nullptr) {
        snprintf(error, errorSize, "%s", "--overwrite goes with --save FILE");
        return consoleBadArgument;
    }
    if (options->listOnly && options->savePath != nullptr) {
        snprintf(error, errorSize, "%s", "--list grabs nothing to save: give --save without --list");
        return consoleBadArgument;
    }
    // Judged by the gathered text, not by a flag. --frames with --list passes, and
    // runConsoleGrabWith then allocates no series records.
    if (options->listOnly && options->settings[0] != '\0') {
        snprintf(error, errorSize, "%s", "--list opens no camera: give --set without --list");
        return consoleBadArgument;
    }
    return consoleRun;
}
