// Reads 'Name', value pairs, names in any case; refuses anything else with the accepted forms.
#include "grab_arguments.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

const char acceptedNames[] = "'Camera', 'UniqueId', 'Frames', 'List', 'Layout', 'Quiet', 'Version'";

enum Name { nameCamera, nameUniqueId, nameFrames, nameList, nameLayout, nameQuiet, nameVersion, nameCount, nameUnknown };
const char *const names[nameCount] = {"Camera", "UniqueId", "Frames", "List", "Layout", "Quiet", "Version"};

bool sameIgnoringCase(const char *text, const char *name) {
    for (; *text != '\0' && *name != '\0'; ++text, ++name) {
        char a = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        char b = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name - 'A' + 'a') : *name;
        if (a != b) {
            return false;
        }
    }
    return *text == '\0' && *name == '\0';
}

// What a char input holds as a name or a word: one row of text that fits the room, or why not.
enum TextForm { textRead, textNotChar, textTooLong, textRows, textNul };

// The rows are counted first, since the host would read a char matrix column by column into one
// plausible word; a NUL shows as a text shorter than the input's characters.
TextForm readTextForm(const mxArray *input, char *text, size_t room) {
    text[0] = '\0';
    if (!mxIsChar(input)) {
        return textNotChar;
    }
    if (mxGetM(input) > 1) {
        return textRows;
    }
    if (mxGetString(input, text, room) != 0) {
        return textTooLong;
    }
    if (strlen(text) < mxGetNumberOfElements(input)) {
        return textNul;
    }
    return textRead;
}

// The text of a char input, or false when it is none, not one row, holds a NUL or is longer than the room.
bool readText(const mxArray *input, char *text, size_t room) {
    return readTextForm(input, text, room) == textRead;
}

// A real, finite, whole number given as one numeric element (logical values are not numbers here).
bool readWholeNumber(const mxArray *input, double minimum, double maximum, double *value) {
    if (!mxIsNumeric(input) || mxIsComplex(input) || mxGetNumberOfElements(input) != 1) {
        return false;
    }
    double number = mxGetScalar(input);
    if (!isfinite(number) || floor(number) != number || number < minimum || number > maximum) {
        return false;
    }
    *value = number;
    return true;
}

bool readTruth(const mxArray *input, bool *value) {
    if (!(mxIsLogical(input) || mxIsNumeric(input)) || mxIsComplex(input) || mxGetNumberOfElements(input) != 1) {
        return false;
    }
    double number = mxGetScalar(input);
    if (number != 0 && number != 1) {
        return false;
    }
    *value = number != 0;
    return true;
}

bool refuse(char *error, size_t errorSize, const char *message) {
    snprintf(error, errorSize, "tavik_grab: %s\n", message);
    return false;
}

}  // namespace

bool readGrabArguments(int inputCount, const mxArray *inputs[], GrabArguments *arguments, char *error,
                       size_t errorSize) {
    *arguments = GrabArguments{};
    arguments->frameCount = 1;
    bool cameraGiven = false;
    bool uniqueIdGiven = false;
    for (int index = 0; index < inputCount; ++index) {
        char text[32];
        Name name = nameUnknown;
        TextForm form = readTextForm(inputs[index], text, sizeof text);
        if (form == textRead) {
            for (int candidate = 0; candidate < nameCount; ++candidate) {
                if (sameIgnoringCase(text, names[candidate])) {
                    name = static_cast<Name>(candidate);
                }
            }
        }
        if (name == nameUnknown) {
            char message[grabArgumentErrorSize];
            if (form == textRead) {
                snprintf(message, sizeof message, "Unknown argument name '%s'; the names are %s.", text, acceptedNames);
            } else if (form == textRows) {
                snprintf(message, sizeof message,
                         "Argument %d is not a name: it has more than one row; the names are %s.", index + 1,
                         acceptedNames);
            } else if (form == textNul) {
                snprintf(message, sizeof message,
                         "Argument %d is not a name: it holds a NUL character; the names are %s.", index + 1,
                         acceptedNames);
            } else {
                snprintf(message, sizeof message, "Argument %d is not a name; the names are %s.", index + 1,
                         acceptedNames);
            }
            return refuse(error, errorSize, message);
        }
        if (name == nameVersion) {
            // Alone, since it grabs nothing that another input could choose.
            if (inputCount != 1) {
                return refuse(error, errorSize, "'Version' stands alone: info = tavikmex_grab('Version').");
            }
            arguments->versionOnly = true;
            continue;
        }
        if (name == nameList) {
            arguments->listOnly = true;  // a name alone: cameras = tavikmex_grab('List')
            continue;
        }
        if (index + 1 == inputCount) {
            char message[grabArgumentErrorSize];
            snprintf(message, sizeof message, "'%s' needs a value after it.", names[name]);
            return refuse(error, errorSize, message);
        }
        const mxArray *value = inputs[++index];
        double number = 0;
        switch (name) {
        case nameCamera:
            if (!readWholeNumber(value, 1, 2147483647.0, &number)) {
                return refuse(error, errorSize,
                              "'Camera' takes a whole number K from 1 to 2147483647: the K-th camera of the list.");
            }
            cameraGiven = true;
            arguments->choice = chooseListPosition;
            arguments->cameraPosition = static_cast<uint32_t>(number - 1);
            break;
        case nameUniqueId:
            // Whole numbers from -2^63 to just below 2^63, the doubles a 64-bit integer holds.
            if (!readWholeNumber(value, -9223372036854775808.0, 9223372036854774784.0, &number)) {
                return refuse(error, errorSize, "'UniqueId' takes a whole number: the uniqueId of a listed camera.");
            }
            uniqueIdGiven = true;
            arguments->choice = chooseUniqueId;
            arguments->uniqueId = static_cast<int64_t>(number);
            break;
        case nameFrames:
            if (!readWholeNumber(value, 1, 2147483647.0, &number)) {
                return refuse(error, errorSize, "'Frames' takes a whole number from 1 to 2147483647.");
            }
            arguments->frameCount = static_cast<uint32_t>(number);
            break;
        case nameLayout:
            if (readText(value, text, sizeof text) && sameIgnoringCase(text, "image")) {
                arguments->imageLayout = true;
            } else if (readText(value, text, sizeof text) && sameIgnoringCase(text, "matrix")) {
                arguments->imageLayout = false;
            } else {
                return refuse(error, errorSize, "'Layout' takes 'image' (H-by-W, unsigned) or 'matrix' (the default).");
            }
            break;
        case nameQuiet:
            if (!readTruth(value, &arguments->quiet)) {
                return refuse(error, errorSize, "'Quiet' takes true or false.");
            }
            break;
        default:
            break;
        }
    }
    if (cameraGiven && uniqueIdGiven) {
        return refuse(error, errorSize, "'Camera' and 'UniqueId' each choose the camera: give one of them.");
    }
    return true;
}
