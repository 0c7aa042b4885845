// Reads 'Name', value pairs, names in any case; refuses anything else with the accepted forms.
#include "grab_arguments.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

const char acceptedNames[] = "'Camera', 'UniqueId', 'Frames', 'Settings', 'List', 'Layout', 'Quiet', 'Version'";

enum Name {
    nameCamera,
    nameUniqueId,
    nameFrames,
    nameSettings,
    nameList,
    nameLayout,
    nameQuiet,
    nameVersion,
    nameCount,
    nameUnknown
};
const char *const names[nameCount] = {"Camera", "UniqueId", "Frames", "Settings", "List", "Layout", "Quiet", "Version"};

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

// Why a char input is no one-row text, for a refusal that names what it refused.
const char *textFault(TextForm form) {
    return form == textRows ? "has more than one row" : form == textNul ? "holds a NUL character" : "could not be read";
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

bool refuseSettings(char *error, size_t errorSize, const char *reason) {
    snprintf(error, errorSize, "tavik_grab: 'Settings': %s.\n", reason);
    return false;
}

const char settingsForms[] =
    "'Settings' takes a struct of feature names and values, struct('ExposureTime', 5000), or a text "
    "'ExposureTime=5000 Gain=2'.";

template <typename Element>
Element elementOf(const void *data) {
    Element element;
    memcpy(&element, data, sizeof element);
    return element;
}

// An integer-class scalar in its exact digits, read from its bytes: through a double, an int64 or
// uint64 beyond 2^53 would reach the camera as a neighbour. False for any other class.
bool formatIntegerElement(const mxArray *value, char *text, size_t size) {
    const void *data = mxGetData(value);
    if (data == nullptr) {
        return false;
    }
    switch (mxGetClassID(value)) {
    case mxINT8_CLASS:
        return formatSettingInteger(elementOf<int8_t>(data), text, size);
    case mxUINT8_CLASS:
        return formatSettingUnsigned(elementOf<uint8_t>(data), text, size);
    case mxINT16_CLASS:
        return formatSettingInteger(elementOf<int16_t>(data), text, size);
    case mxUINT16_CLASS:
        return formatSettingUnsigned(elementOf<uint16_t>(data), text, size);
    case mxINT32_CLASS:
        return formatSettingInteger(elementOf<int32_t>(data), text, size);
    case mxUINT32_CLASS:
        return formatSettingUnsigned(elementOf<uint32_t>(data), text, size);
    case mxINT64_CLASS:
        return formatSettingInteger(elementOf<int64_t>(data), text, size);
    case mxUINT64_CLASS:
        return formatSettingUnsigned(elementOf<uint64_t>(data), text, size);
    default:
        return false;
    }
}

bool isIntegerClass(mxClassID classId) {
    return classId >= mxINT8_CLASS && classId <= mxUINT64_CLASS;
}

// One field's value in the text form: a char row as it is, a real numeric or logical scalar as the
// driver reads a number back (integer classes exactly, other whole numbers in their digits).
bool appendField(SettingsTextBuilder *settings, const char *name, const mxArray *value, char *error, size_t errorSize) {
    char text[settingsTextSize];
    char reason[settingsErrorSize];
    size_t nameLength = strlen(name);
    if (value != nullptr && mxIsChar(value) && mxGetNumberOfElements(value) < sizeof text) {
        TextForm form = readTextForm(value, text, sizeof text);
        if (form != textRead) {
            snprintf(reason, sizeof reason, "the text of setting '%.60s' %s", name, textFault(form));
            return refuseSettings(error, errorSize, reason);
        }
    } else if (value != nullptr && (mxIsNumeric(value) || mxIsLogical(value)) && !mxIsComplex(value) &&
               mxGetNumberOfElements(value) == 1) {
        bool written = isIntegerClass(mxGetClassID(value)) ? formatIntegerElement(value, text, sizeof text)
                                                           : formatSettingNumber(mxGetScalar(value), text, sizeof text);
        if (!written) {
            snprintf(reason, sizeof reason, "setting '%.60s' must be a finite number", name);
            return refuseSettings(error, errorSize, reason);
        }
    } else if (value != nullptr && mxIsChar(value)) {
        snprintf(reason, sizeof reason, "the settings are longer than %u characters",
                 static_cast<unsigned>(settingsTextSize - 1));
        return refuseSettings(error, errorSize, reason);
    } else {
        snprintf(reason, sizeof reason, "setting '%.60s' must be a real scalar or a text", name);
        return refuseSettings(error, errorSize, reason);
    }
    if (!appendSetting(settings, name, nameLength, text, strlen(text), reason, sizeof reason)) {
        return refuseSettings(error, errorSize, reason);
    }
    return true;
}

// 'Settings', value: a 1-by-1 struct, field by field in its order, or a text checked as it is.
bool readSettings(const mxArray *value, char *settingsText, size_t settingsSize, char *error, size_t errorSize) {
    SettingsTextBuilder settings;
    beginSettingsText(&settings, settingsText, settingsSize);
    char reason[settingsErrorSize];
    if (mxIsChar(value)) {
        TextForm form = mxGetNumberOfElements(value) < settingsSize ? readTextForm(value, settingsText, settingsSize)
                                                                     : textTooLong;
        if (form == textTooLong) {
            settingsText[0] = '\0';
            snprintf(reason, sizeof reason, "the settings are longer than %u characters",
                     static_cast<unsigned>(settingsSize - 1));
            return refuseSettings(error, errorSize, reason);
        }
        if (form != textRead) {
            settingsText[0] = '\0';
            snprintf(reason, sizeof reason, "the settings text %s", textFault(form));
            return refuseSettings(error, errorSize, reason);
        }
        if (!checkSettingsText(settingsText, reason, sizeof reason)) {
            settingsText[0] = '\0';
            return refuseSettings(error, errorSize, reason);
        }
        return true;
    }
    if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1) {
        return refuse(error, errorSize, settingsForms);
    }
    int fieldCount = mxGetNumberOfFields(value);
    for (int field = 0; field < fieldCount; ++field) {
        const char *name = mxGetFieldNameByNumber(value, field);
        if (name == nullptr || !appendField(&settings, name, mxGetFieldByNumber(value, 0, field), error, errorSize)) {
            settingsText[0] = '\0';
            return name != nullptr ? false : refuse(error, errorSize, settingsForms);
        }
    }
    return true;
}

}  // namespace

bool readGrabArguments(int inputCount, const mxArray *inputs[], GrabArguments *arguments, char *error,
                       size_t errorSize) {
    *arguments = GrabArguments{};
    arguments->frameCount = 1;
    bool cameraGiven = false;
    bool uniqueIdGiven = false;
    bool settingsGiven = false;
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
        case nameSettings:
            if (!readSettings(value, arguments->settings, sizeof arguments->settings, error, errorSize)) {
                return false;
            }
            settingsGiven = true;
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
    // The settings are applied to an open camera, and a list opens none: they would go unapplied, unsaid.
    if (arguments->listOnly && settingsGiven) {
        return refuse(error, errorSize, "'List' opens no camera: give 'Settings' without 'List'.");
    }
    return true;
}
