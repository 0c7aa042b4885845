// The table of a request's options and the rules between them, so that every front end refuses alike.
#include "request_options.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// Each front end's style: whether it quotes option names, reads them in any case and ends its sentences.
struct FrontEndStyle {
    bool namesQuoted;
    bool namesInAnyCase;
    bool sentencesEnded;
};
const FrontEndStyle styles[requestFrontEndCount] = {
    {true, true, true},     // the plug-in: 'Frames', 'frames', "... 2147483647."
    {false, false, false},  // a command line: --frames
    {false, false, false},  // Python: frames=
};

// One row an option, in the order of RequestOption.
const RequestOptionRow rows[] = {
    // requestCamera: the K-th camera of the driver's list, counting from 1.
    {{"Camera", "--camera", "camera"},
     valueWholeNumber,
     1,
     2147483647,
     false,
     {"{option} takes a whole number K from {minimum} to {maximum}: the K-th camera of the list",
      "{option} takes a whole number from {minimum} to {maximum}, not '{value}'",
      "{option} counts from {minimum} (the first listed camera), not {value}"}},
    // requestUniqueId: the listed camera of that uniqueId, a 64-bit number of the driver's.
    {{"UniqueId", "--unique-id", "unique_id"},
     valueWholeNumber,
     INT64_MIN,
     INT64_MAX,
     false,
     {"{option} takes a whole number: the uniqueId of a listed camera", "{option} takes a whole number, not '{value}'",
      "{option} {value} is beyond any camera's"}},
    // requestFrames: the camera opened once for all of them.
    {{"Frames", "--frames", "frames"},
     valueWholeNumber,
     1,
     2147483647,
     false,
     {"{option} takes a whole number from {minimum} to {maximum}",
      "{option} takes a whole number from {minimum} to {maximum}, not '{value}'",
      "{option} must be from {minimum} to {maximum}, not {value}"}},
    // requestSettings: set after the open, in the order given; the forms are camera_settings.cpp's.
    {{"Settings", "--set", "settings"},
     valueSettings,
     0,
     settingsTextSize - 1,
     true,
     {nullptr, "{option} takes NAME=VALUE, not '{value}'", nullptr}},
    // requestList: the cameras only; Python's is a function of its own, list_cameras().
    {{"List", "--list", nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestLayout: the plug-in's matrix, W-by-H signed or H-by-W unsigned.
    {{"Layout", nullptr, nullptr},
     valueWord,
     0,
     0,
     false,
     {"{option} takes 'image' (H-by-W, unsigned) or 'matrix' (the default)", nullptr, nullptr}},
    // requestQuiet: only failures printed; Python says everything to its logger.
    {{"Quiet", "--quiet", nullptr}, valueTruth, 0, 0, false, {"{option} takes true or false", nullptr, nullptr}},
    // requestStream: false asks one acquisition per frame instead of the driver's stream, for a
    // time-lapse; with a driver of the six operations it changes nothing.
    {{"Stream", "--no-stream", "stream"},
     valueTruth,
     0,
     0,
     false,
     {"{option} takes true or false", nullptr, "{option} takes True or False, not {value}"}},
    // requestSave: the frames kept in a file; Python's save() and record() take the path first.
    {{nullptr, "--save", nullptr}, valueFile, 0, 0, false, {nullptr, "{option} needs a file name", nullptr}},
    // requestOverwrite: an existing file replaced.
    {{nullptr, "--overwrite", nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestWatch: the console keeps the camera open, its stream in the background, and prints one line a
    // second (frames, rate, lost) until Ctrl-C or --frames N.
    {{nullptr, "--watch", nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestLive: python3 -m tavik_grab shows the newest frame in a window as it comes; the console has
    // no window and refuses it.
    {{nullptr, "--live", nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestOpen: the plug-in's session opened, its handle returned; Python's is tavik_grab.open().
    {{"Open", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestSession: the handle 'Open' returned, a whole number a double holds exactly.
    {{"Session", nullptr, nullptr},
     valueWholeNumber,
     1,
     9007199254740992,
     false,
     {"{option} takes the handle that 'Open' returned", nullptr, nullptr}},
    // requestStart: the session's stream started in the background, into a ring of 'Ring' frames.
    {{"Start", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    {{"Ring", nullptr, nullptr},
     valueWholeNumber,
     2,
     4096,
     false,
     {"{option} takes a whole number of frames from {minimum} to {maximum}", nullptr, nullptr}},
    // requestPeek: the stream's newest frame, left in the ring.
    {{"Peek", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestGetData: the stream's oldest frames, taken out of the ring.
    {{"GetData", nullptr, nullptr},
     valueWholeNumber,
     1,
     4096,
     false,
     {"{option} takes a whole number of frames from {minimum} to {maximum}", nullptr, nullptr}},
    {{"Stop", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestGet: one feature's value read back, by the camera's own name.
    {{"Get", nullptr, nullptr},
     valueWord,
     0,
     0,
     false,
     {"{option} takes a feature's name, as 'ExposureTime'", nullptr, nullptr}},
    // requestSet: features set on the open camera, in the settings' forms, a stream running or not.
    {{"Set", nullptr, nullptr}, valueSettings, 0, settingsTextSize - 1, false, {nullptr, nullptr, nullptr}},
    {{"Features", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    // requestTrigger: the camera's software trigger, TriggerSoftware.
    {{"Trigger", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
    {{"Close", nullptr, nullptr}, valueFlag, 0, 0, false, {nullptr, nullptr, nullptr}},
};
static_assert(sizeof rows / sizeof rows[0] == requestOptionCount, "one row for each RequestOption");
static_assert(requestOptionCount <= 32, "one bit of a uint32_t for each option");

enum Relation { excludes, needs };

const char sessionNeeded[] = "{option} goes with {other}, H: the handle that 'Open' returned";

// The rules between two options, in the order they are checked, as templates of {option} and
// {other}. A rule of an option that a front end does not have is not that front end's.
struct OptionPair {
    RequestOption option;
    Relation relation;
    RequestOption other;
    const char *refusal;
};
const OptionPair pairs[] = {
    {requestCamera, excludes, requestUniqueId, "{option} and {other} each choose the camera: give one of them"},
    {requestOverwrite, needs, requestSave, "{option} goes with {other} FILE"},
    // A list opens no camera and grabs nothing: every grab option would be dropped unsaid.
    {requestList, excludes, requestSave, "{option} grabs nothing to save: give {other} without {option}"},
    {requestList, excludes, requestSettings, "{option} opens no camera: give {other} without {option}"},
    {requestList, excludes, requestCamera, "{option} opens no camera: give {other} without {option}"},
    {requestList, excludes, requestUniqueId, "{option} opens no camera: give {other} without {option}"},
    {requestList, excludes, requestFrames, "{option} grabs no frame: give {other} without {option}"},
    {requestList, excludes, requestLayout, "{option} grabs no frame: give {other} without {option}"},
    {requestList, excludes, requestStream, "{option} grabs no frame: give {other} without {option}"},
    {requestList, excludes, requestWatch, "{option} grabs no frame: give {other} without {option}"},
    {requestList, excludes, requestLive, "{option} grabs no frame: give {other} without {option}"},
    // A watch and a live view show the frames as they come and keep none of them.
    {requestWatch, excludes, requestSave, "{option} keeps no frame: give {other} without {option}"},
    {requestLive, excludes, requestSave, "{option} keeps no frame: give {other} without {option}"},
    // Every call on a session names it.
    {requestStart, needs, requestSession, sessionNeeded},
    {requestPeek, needs, requestSession, sessionNeeded},
    {requestGetData, needs, requestSession, sessionNeeded},
    {requestStop, needs, requestSession, sessionNeeded},
    {requestGet, needs, requestSession, sessionNeeded},
    {requestSet, needs, requestSession, sessionNeeded},
    {requestFeatures, needs, requestSession, sessionNeeded},
    {requestTrigger, needs, requestSession, sessionNeeded},
    {requestClose, needs, requestSession, sessionNeeded},
    {requestRing, needs, requestStart, "{option} goes with {other}: the ring of the stream it starts"},
};

// The options that go with a call of its own ('Open', or a call on a session), and no other: a
// call given more than its own would leave the rest undone unsaid. Checked in the table's order,
// after the pairs; a session without a call of its own is a grab on the open camera.
struct OptionCompanions {
    RequestOption option;
    uint32_t companions;
    const char *refusal;  // {option} the call's, {other} the first given option that does not go with it
};

constexpr uint32_t bitOf(RequestOption option) {
    return 1u << option;
}
constexpr uint32_t grabOnSession = bitOf(requestFrames) | bitOf(requestSettings) | bitOf(requestLayout) |
                                   bitOf(requestQuiet) | bitOf(requestStream);
constexpr uint32_t sessionCalls = bitOf(requestStart) | bitOf(requestRing) | bitOf(requestPeek) |
                                  bitOf(requestGetData) | bitOf(requestStop) | bitOf(requestGet) | bitOf(requestSet) |
                                  bitOf(requestFeatures) | bitOf(requestTrigger) | bitOf(requestClose);
constexpr uint32_t onSession = bitOf(requestSession) | bitOf(requestQuiet);
const char callOfItsOwn[] = "{option} is a call of its own on a session: give {other} without {option}";

const OptionCompanions companionRules[] = {
    {requestOpen, bitOf(requestCamera) | bitOf(requestUniqueId) | bitOf(requestSettings) | bitOf(requestQuiet),
     "{option} takes 'Camera', 'UniqueId', 'Settings' and 'Quiet' alone: give {other} in a call on the session it "
     "returns"},
    {requestStart, onSession | bitOf(requestRing) | bitOf(requestStream), callOfItsOwn},
    {requestPeek, onSession | bitOf(requestLayout), callOfItsOwn},
    {requestGetData, onSession | bitOf(requestLayout), callOfItsOwn},
    {requestStop, onSession, callOfItsOwn},
    {requestGet, onSession, callOfItsOwn},
    {requestSet, onSession, callOfItsOwn},
    {requestFeatures, onSession, callOfItsOwn},
    {requestTrigger, onSession, callOfItsOwn},
    {requestClose, onSession, callOfItsOwn},
    {requestSession, grabOnSession | sessionCalls,
     "{option} names a camera open already: {other} does not go with it"},
};

const char repeatedRefusal[] = "{option} is given twice";

// At most this much of a refused value is quoted back, so that the refusal stays one line.
const size_t quotedValueLength = 60;

// What a refusal's template names.
struct RefusalWords {
    RequestFrontEnd frontEnd;
    const char *option;
    const char *other;
    const char *value;
    int64_t minimum;
    int64_t maximum;
};

struct ErrorText {
    char *text;
    size_t size;
    size_t length;
};

void append(ErrorText *error, const char *text, size_t length) {
    for (size_t k = 0; k < length && error->length + 1 < error->size; ++k) {
        error->text[error->length++] = text[k];
    }
    error->text[error->length] = '\0';
}

void appendName(ErrorText *error, RequestFrontEnd frontEnd, const char *name) {
    const char *shown = name != nullptr ? name : "";
    if (styles[frontEnd].namesQuoted) {
        append(error, "'", 1);
    }
    append(error, shown, strlen(shown));
    if (styles[frontEnd].namesQuoted) {
        append(error, "'", 1);
    }
}

void appendNumber(ErrorText *error, int64_t number) {
    char digits[24];
    int length = snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
    append(error, digits, length > 0 ? static_cast<size_t>(length) : 0);
}

// Writes the template with its names and numbers in place, in the front end's style.
void formatRefusal(const char *refusal, const RefusalWords &words, char *text, size_t size) {
    if (size == 0) {
        return;
    }
    ErrorText error = {text, size, 0};
    error.text[0] = '\0';
    const struct {
        const char *placeholder;
        int kind;
    } placeholders[] = {{"{option}", 0}, {"{other}", 1}, {"{value}", 2}, {"{minimum}", 3}, {"{maximum}", 4}};
    for (const char *cursor = refusal; *cursor != '\0';) {
        int found = -1;
        size_t placeholderLength = 0;
        for (const auto &candidate : placeholders) {
            size_t length = strlen(candidate.placeholder);
            if (strncmp(cursor, candidate.placeholder, length) == 0) {
                found = candidate.kind;
                placeholderLength = length;
            }
        }
        if (found < 0) {
            append(&error, cursor, 1);
            ++cursor;
            continue;
        }
        cursor += placeholderLength;
        if (found == 0 || found == 1) {
            appendName(&error, words.frontEnd, found == 0 ? words.option : words.other);
        } else if (found == 2) {
            const char *value = words.value != nullptr ? words.value : "";
            size_t length = strlen(value);
            append(&error, value, length < quotedValueLength ? length : quotedValueLength);
        } else {
            appendNumber(&error, found == 3 ? words.minimum : words.maximum);
        }
    }
    if (styles[words.frontEnd].sentencesEnded) {
        append(&error, ".", 1);
    }
}

bool sameName(const char *name, const char *text, size_t length, bool inAnyCase) {
    if (strlen(name) != length) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        char a = name[k];
        char b = text[k];
        if (inAnyCase) {
            a = a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a;
            b = b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

bool refuse(const char *refusal, RequestOption option, RequestFrontEnd frontEnd, const char *value, char *error,
            size_t errorSize) {
    const RequestOptionRow &row = rows[option];
    RefusalWords words = {frontEnd, row.name[frontEnd], nullptr, value, row.minimum, row.maximum};
    formatRefusal(refusal != nullptr ? refusal : "{option} does not take '{value}'", words, error, errorSize);
    return false;
}

}  // namespace

const RequestOptionRow *requestOptionRow(RequestOption option) {
    return static_cast<int>(option) >= 0 && option < requestOptionCount ? &rows[option] : nullptr;
}

RequestOption findRequestOption(RequestFrontEnd frontEnd, const char *name, size_t length) {
    for (int option = 0; option < requestOptionCount; ++option) {
        const char *spelled = rows[option].name[frontEnd];
        if (spelled != nullptr && sameName(spelled, name, length, styles[frontEnd].namesInAnyCase)) {
            return static_cast<RequestOption>(option);
        }
    }
    return requestOptionCount;
}

bool wholeOptionInRange(RequestOption option, int64_t value) {
    const RequestOptionRow &row = rows[option];
    return row.kind == valueWholeNumber && value >= row.minimum && value <= row.maximum;
}

bool wholeOptionFromDouble(RequestOption option, double number, int64_t *value) {
    // The doubles of an int64 go from -2^63 to just below 2^63.
    if (!isfinite(number) || floor(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0) {
        return false;
    }
    int64_t whole = static_cast<int64_t>(number);
    if (!wholeOptionInRange(option, whole)) {
        return false;
    }
    *value = whole;
    return true;
}

bool wholeOptionFromText(RequestOption option, const char *text, int64_t *value) {
    const char *digit = text;
    bool negative = *digit == '-';
    if (negative) {
        ++digit;
    }
    if (*digit == '\0') {
        return false;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return false;
        }
        unsigned d = static_cast<unsigned>(*digit - '0');
        if (magnitude > (limit - d) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + d;
    }
    int64_t whole = negative ? (magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude))
                             : static_cast<int64_t>(magnitude);
    if (!wholeOptionInRange(option, whole)) {
        return false;
    }
    *value = whole;
    return true;
}

void refuseOptionValue(RequestOption option, RequestFrontEnd frontEnd, const char *value, char *error,
                       size_t errorSize) {
    refuse(rows[option].refusal[frontEnd], option, frontEnd, value, error, errorSize);
}

bool checkRequestOptions(uint32_t given, RequestFrontEnd frontEnd, char *error, size_t errorSize) {
    for (const OptionPair &pair : pairs) {
        const char *optionName = rows[pair.option].name[frontEnd];
        const char *otherName = rows[pair.other].name[frontEnd];
        if (optionName == nullptr || otherName == nullptr || (given & requestOptionBit(pair.option)) == 0) {
            continue;
        }
        bool otherGiven = (given & requestOptionBit(pair.other)) != 0;
        if (otherGiven == (pair.relation == excludes)) {
            RefusalWords words = {frontEnd, optionName, otherName, nullptr, 0, 0};
            formatRefusal(pair.refusal, words, error, errorSize);
            return false;
        }
    }
    for (const OptionCompanions &rule : companionRules) {
        const char *optionName = rows[rule.option].name[frontEnd];
        uint32_t strangers = given & ~rule.companions & ~requestOptionBit(rule.option);
        if (optionName == nullptr || (given & requestOptionBit(rule.option)) == 0 || strangers == 0) {
            continue;
        }
        int other = 0;
        while ((strangers & requestOptionBit(static_cast<RequestOption>(other))) == 0) {
            ++other;
        }
        RefusalWords words = {frontEnd, optionName, rows[other].name[frontEnd], nullptr, 0, 0};
        formatRefusal(rule.refusal, words, error, errorSize);
        return false;
    }
    return true;
}

void beginCommandLineRequest(CommandLineRequest *request, char *settingsText, size_t settingsSize) {
    *request = CommandLineRequest{};
    beginSettingsText(&request->settings, settingsText, settingsSize);
}

bool takeCommandLineOption(CommandLineRequest *request, RequestOption option, const char *value, char *error,
                           size_t errorSize) {
    const RequestOptionRow &row = rows[option];
    if ((request->given & requestOptionBit(option)) != 0 && !row.repeatable) {
        return refuse(repeatedRefusal, option, frontEndCommandLine, nullptr, error, errorSize);
    }
    switch (row.kind) {
    case valueWholeNumber:
        if (value == nullptr || !wholeOptionFromText(option, value, &request->number[option])) {
            return refuse(row.refusal[frontEndCommandLine], option, frontEndCommandLine, value, error, errorSize);
        }
        break;
    case valueSettings: {
        const char *equals = value != nullptr ? strchr(value, '=') : nullptr;
        if (equals == nullptr) {
            return refuse(row.refusal[frontEndCommandLine], option, frontEndCommandLine, value, error, errorSize);
        }
        char reason[settingsErrorSize];
        if (!appendSetting(&request->settings, value, static_cast<size_t>(equals - value), equals + 1,
                           strlen(equals + 1), reason, sizeof reason)) {
            snprintf(error, errorSize, "%s: %s", row.name[frontEndCommandLine], reason);
            return false;
        }
        break;
    }
    case valueFile:
        if (value == nullptr || *value == '\0') {
            return refuse(row.refusal[frontEndCommandLine], option, frontEndCommandLine, value, error, errorSize);
        }
        request->file[option] = value;
        break;
    default:
        break;
    }
    request->given |= requestOptionBit(option);
    return true;
}
