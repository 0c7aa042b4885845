// Reads 'Name', value pairs, names in any case; refuses anything else with the accepted forms.
#include "grab_arguments.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "request_options.h"

namespace {

// 'Version' asks for no grab, so it is no option of the request's table but a call of its own.
const char versionName[] = "Version";

// The names the plug-in takes, as a refusal lists them: the request's options in their order, then 'Version'.
void writeAcceptedNames(char *text, size_t size) {
    size_t length = 0;
    text[0] = '\0';
    for (int option = 0; option < requestOptionCount; ++option) {
        const char *name = requestOptionRow(static_cast<RequestOption>(option))->name[frontEndPlugin];
        if (name != nullptr && length < size) {
            int written = snprintf(text + length, size - length, "'%s', ", name);
            length += written > 0 ? static_cast<size_t>(written) : 0;
        }
    }
    if (length < size) {
        snprintf(text + length, size - length, "'%s'", versionName);
    }
}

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

// A real, finite, whole number given as one numeric element, within the option's range (logical values
// are not numbers here).
bool readWholeNumber(const mxArray *input, RequestOption option, int64_t *value) {
    if (!mxIsNumeric(input) || mxIsComplex(input) || mxGetNumberOfElements(input) != 1) {
        return false;
    }
    return wholeOptionFromDouble(option, mxGetScalar(input), value);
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

void takeSessionFlag(RequestOption name, GrabArguments *arguments) {
    switch (name) {
    case requestOpen: arguments->open = true; break;
    case requestStart: arguments->call = sessionStart; break;
    case requestPeek: arguments->call = sessionPeek; break;
    case requestStop: arguments->call = sessionStop; break;
    case requestFeatures: arguments->call = sessionFeatures; break;
    case requestTrigger: arguments->call = sessionTrigger; break;
    case requestClose: arguments->call = sessionClose; break;
    default: break;
    }
}

bool refuse(char *error, size_t errorSize, const char *message) {
    snprintf(error, errorSize, "tavik_grab: %s\n", message);
    return false;
}

// option is 'Settings' or 'Set', which take the same forms.
bool refuseSettings(const char *option, char *error, size_t errorSize, const char *reason) {
    snprintf(error, errorSize, "tavik_grab: '%s': %s.\n", option, reason);
    return false;
}

const char settingsForms[] =
    "takes a struct of feature names and values, struct('ExposureTime', 5000), or a text "
    "'ExposureTime=5000 Gain=2'.";

bool refuseSettingsForm(const char *option, char *error, size_t errorSize) {
    snprintf(error, errorSize, "tavik_grab: '%s' %s\n", option, settingsForms);
    return false;
}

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
bool appendField(const char *option, SettingsTextBuilder *settings, const char *name, const mxArray *value, char *error,
                 size_t errorSize) {
    char text[settingsTextSize];
    char reason[settingsErrorSize];
    size_t nameLength = strlen(name);
    if (value != nullptr && mxIsChar(value) && mxGetNumberOfElements(value) < sizeof text) {
        TextForm form = readTextForm(value, text, sizeof text);
        if (form != textRead) {
            snprintf(reason, sizeof reason, "the text of setting '%.60s' %s", name, textFault(form));
            return refuseSettings(option, error, errorSize, reason);
        }
    } else if (value != nullptr && (mxIsNumeric(value) || mxIsLogical(value)) && !mxIsComplex(value) &&
               mxGetNumberOfElements(value) == 1) {
        bool written = isIntegerClass(mxGetClassID(value)) ? formatIntegerElement(value, text, sizeof text)
                                                           : formatSettingNumber(mxGetScalar(value), text, sizeof text);
        if (!written) {
            snprintf(reason, sizeof reason, "setting '%.60s' must be a finite number", name);
            return refuseSettings(option, error, errorSize, reason);
        }
    } else if (value != nullptr && mxIsChar(value)) {
        refuseSettingsLength(settingsTextSize - 1, reason, sizeof reason);
        return refuseSettings(option, error, errorSize, reason);
    } else {
        snprintf(reason, sizeof reason, "setting '%.60s' must be a real scalar or a text", name);
        return refuseSettings(option, error, errorSize, reason);
    }
    if (!appendSetting(settings, name, nameLength, text, strlen(text), reason, sizeof reason)) {
        return refuseSettings(option, error, errorSize, reason);
    }
    return true;
}

// 'Settings', value: a 1-by-1 struct, field by field in its order, or a text checked as it is.
bool readSettings(const char *option, const mxArray *value, char *settingsText, size_t settingsSize, char *error,
                  size_t errorSize) {
    SettingsTextBuilder settings;
    beginSettingsText(&settings, settingsText, settingsSize);
    char reason[settingsErrorSize];
    if (mxIsChar(value)) {
        TextForm form = mxGetNumberOfElements(value) < settingsSize ? readTextForm(value, settingsText, settingsSize)
                                                                     : textTooLong;
        if (form == textTooLong) {
            settingsText[0] = '\0';
            refuseSettingsLength(settingsSize - 1, reason, sizeof reason);
            return refuseSettings(option, error, errorSize, reason);
        }
        if (form != textRead) {
            settingsText[0] = '\0';
            snprintf(reason, sizeof reason, "the settings text %s", textFault(form));
            return refuseSettings(option, error, errorSize, reason);
        }
        if (!checkSettingsText(settingsText, reason, sizeof reason)) {
            settingsText[0] = '\0';
            return refuseSettings(option, error, errorSize, reason);
        }
        return true;
    }
    if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1) {
        return refuseSettingsForm(option, error, errorSize);
    }
    int fieldCount = mxGetNumberOfFields(value);
    for (int field = 0; field < fieldCount; ++field) {
        const char *name = mxGetFieldNameByNumber(value, field);
        if (name == nullptr ||
            !appendField(option, &settings, name, mxGetFieldByNumber(value, 0, field), error, errorSize)) {
            settingsText[0] = '\0';
            return name != nullptr ? false : refuseSettingsForm(option, error, errorSize);
        }
    }
    return true;
}

}  // namespace

bool readGrabArguments(int inputCount, const mxArray *inputs[], GrabArguments *arguments, char *error,
                       size_t errorSize) {
    *arguments = GrabArguments{};
    arguments->frameCount = 1;
    uint32_t given = 0;
    char optionRefusal[grabArgumentErrorSize];
    for (int index = 0; index < inputCount; ++index) {
        char text[32];
        TextForm form = readTextForm(inputs[index], text, sizeof text);
        RequestOption name = form == textRead ? findRequestOption(frontEndPlugin, text, strlen(text)) : requestOptionCount;
        bool version = form == textRead && sameIgnoringCase(text, versionName);
        if (name == requestOptionCount && !version) {
            char acceptedNames[320];
            writeAcceptedNames(acceptedNames, sizeof acceptedNames);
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
        if (version) {
            // Alone, since it grabs nothing that another input could choose.
            if (inputCount != 1) {
                return refuse(error, errorSize, "'Version' stands alone: info = tavikmex_grab('Version').");
            }
            arguments->versionOnly = true;
            continue;
        }
        const RequestOptionRow *row = requestOptionRow(name);
        given |= requestOptionBit(name);
        if (name == requestList) {
            arguments->listOnly = true;  // a name alone: cameras = tavikmex_grab('List')
            continue;
        }
        if (row->kind == valueFlag) {
            // The session's calls named alone: 'Open', 'Start', 'Peek', 'Stop', 'Features', 'Trigger', 'Close'.
            takeSessionFlag(name, arguments);
            continue;
        }
        if (index + 1 == inputCount) {
            char message[grabArgumentErrorSize];
            snprintf(message, sizeof message, "'%s' needs a value after it.", row->name[frontEndPlugin]);
            return refuse(error, errorSize, message);
        }
        const mxArray *value = inputs[++index];
        int64_t number = 0;
        bool taken = true;
        switch (name) {
        case requestCamera:
            taken = readWholeNumber(value, name, &number);
            arguments->choice = chooseListPosition;
            arguments->cameraPosition = static_cast<uint32_t>(number - 1);
            break;
        case requestUniqueId:
            taken = readWholeNumber(value, name, &number);
            arguments->choice = chooseUniqueId;
            arguments->uniqueId = number;
            break;
        case requestFrames:
            taken = readWholeNumber(value, name, &number);
            arguments->frameCount = static_cast<uint32_t>(number);
            break;
        case requestLayout:
            if (readText(value, text, sizeof text) && sameIgnoringCase(text, "image")) {
                arguments->imageLayout = true;
            } else if (readText(value, text, sizeof text) && sameIgnoringCase(text, "matrix")) {
                arguments->imageLayout = false;
            } else {
                taken = false;
            }
            break;
        case requestSettings:
            if (!readSettings(row->name[frontEndPlugin], value, arguments->settings, sizeof arguments->settings, error, errorSize)) {
                return false;
            }
            break;
        case requestQuiet:
            taken = readTruth(value, &arguments->quiet);
            break;
        case requestStream: {
            bool stream = true;
            taken = readTruth(value, &stream);
            arguments->oneAcquisitionPerFrame = !stream;
            break;
        }
        case requestSession:
            taken = readWholeNumber(value, name, &number);
            arguments->sessionHandle = static_cast<uint64_t>(number);
            break;
        case requestRing:
            taken = readWholeNumber(value, name, &number);
            arguments->ringFrames = static_cast<uint32_t>(number);
            break;
        case requestGetData:
            taken = readWholeNumber(value, name, &number);
            arguments->call = sessionGetData;
            arguments->frameTake = static_cast<uint32_t>(number);
            break;
        case requestGet:
            taken = readText(value, arguments->featureName, sizeof arguments->featureName) &&
                    arguments->featureName[0] != '\0';
            arguments->call = sessionGet;
            break;
        case requestSet:
            if (!readSettings(row->name[frontEndPlugin], value, arguments->settings, sizeof arguments->settings, error, errorSize)) {
                return false;
            }
            arguments->call = sessionSet;
            break;
        default:
            break;
        }
        if (!taken) {
            refuseOptionValue(name, frontEndPlugin, nullptr, optionRefusal, sizeof optionRefusal);
            return refuse(error, errorSize, optionRefusal);
        }
    }
    if (!checkRequestOptions(given, frontEndPlugin, optionRefusal, sizeof optionRefusal)) {
        return refuse(error, errorSize, optionRefusal);
    }
    return true;
}

// Copies what the inputs asked for into the run's request; the rest stays as zero-initialised,
// which is the call without inputs.
GrabRequest grabRequestFor(const GrabArguments &arguments, QCam_Err *grabStatuses, FrameStamp *frameStamps) {
    GrabRequest request{};
    request.choice = arguments.choice;
    request.cameraPosition = arguments.cameraPosition;
    request.cameraNumberBase = 1;  // 'Camera', k counts from 1
    request.uniqueId = arguments.uniqueId;
    request.frameCount = arguments.frameCount;
    request.listOnly = arguments.listOnly;
    // A list comes back as the output, so it is not printed as well.
    request.progress = arguments.quiet || arguments.listOnly ? discardMessage : nullptr;
    request.grabStatuses = grabStatuses;
    request.frameStamps = frameStamps;
    request.oneAcquisitionPerFrame = arguments.oneAcquisitionPerFrame;
    request.settings = arguments.settings;
    return request;
}
