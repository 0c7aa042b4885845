// The options of a grab request, once for every front end: their names, ranges, combinations and refusals.
#ifndef TAVIK_CORE_REQUEST_OPTIONS_H
#define TAVIK_CORE_REQUEST_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "camera_settings.h"

enum RequestOption {
    requestCamera,
    requestUniqueId,
    requestFrames,
    requestSettings,
    requestList,
    requestLayout,
    requestQuiet,
    requestStream,
    requestSave,
    requestOverwrite,
    requestWatch,
    requestLive,
    // The plug-in's session: 'Open' returns a handle, 'Session', h names it in every later call, and
    // each of the calls after it ('Start' ... 'Close') is one call on that session.
    requestOpen,
    requestSession,
    requestStart,
    requestRing,
    requestPeek,
    requestGetData,
    requestStop,
    requestGet,
    requestSet,
    requestFeatures,
    requestTrigger,
    requestClose,
    requestOptionCount
};

// Who reads the options: each spells them its own way and words its refusals in its own style (the
// plug-in quotes names and ends its sentences). The console's spelling serves every command line,
// python3 -m tavik_grab's too.
enum RequestFrontEnd { frontEndPlugin, frontEndCommandLine, frontEndPython, requestFrontEndCount };

enum RequestValueKind {
    valueFlag,         // given or not: a name alone ('List', --list, --overwrite)
    valueTruth,        // true or false ('Quiet', true); on a command line a flag that says true, or
                       // for a name in --no- the flag that says false (--no-stream)
    valueWholeNumber,  // from minimum to maximum
    valueSettings,     // the settings' forms (camera_settings.h), at most settingsTextSize - 1 characters
    valueWord,         // one of the front end's words ('Layout', 'image'), or a name ('Get', 'Gain')
    valueFile,         // a file's name, not empty
};

struct RequestOptionRow {
    const char *name[requestFrontEndCount];  // null where the front end has no such option
    RequestValueKind kind;
    int64_t minimum;  // whole numbers: the range; settings: 0 and the longest text
    int64_t maximum;
    bool repeatable;  // a command line may give it again (--set, applied in order); any other is refused
    // A value the option does not take, as a template of {option}, {value} (the value as given),
    // {minimum} and {maximum}; null where the front end's reader words it (the settings' forms).
    const char *refusal[requestFrontEndCount];
};

// The row of option, in the order of RequestOption.
const RequestOptionRow *requestOptionRow(RequestOption option);

// The option that front end spells as the length characters of name (the plug-in's in any case);
// requestOptionCount when none.
RequestOption findRequestOption(RequestFrontEnd frontEnd, const char *name, size_t length);

// A whole number within the option's range: from a double as a host holds numbers, from an int64,
// or from decimal text (an optional minus sign and digits, nothing else) as a command line gives it.
bool wholeOptionFromDouble(RequestOption option, double number, int64_t *value);
bool wholeOptionInRange(RequestOption option, int64_t value);
bool wholeOptionFromText(RequestOption option, const char *text, int64_t *value);

// The option's refusal of a value in front end's words, value the value as given (null where the
// words quote none): one line without a line end, the plug-in's ending in '.'.
void refuseOptionValue(RequestOption option, RequestFrontEnd frontEnd, const char *value, char *error,
                       size_t errorSize);

// One bit an option: the options a request was given.
inline uint32_t requestOptionBit(RequestOption option) {
    return 1u << option;
}

// The rules between options (camera or uniqueId, not both; a list takes no option of a grab; overwrite
// needs a file; a call on a session takes only its own options), in the tables' order: false, with
// the refusal of the first that given breaks.
bool checkRequestOptions(uint32_t given, RequestFrontEnd frontEnd, char *error, size_t errorSize);

// A command line's request, option by option as typed.
struct CommandLineRequest {
    uint32_t given;                          // requestOptionBit of each option taken
    int64_t number[requestOptionCount];      // the whole-number options' values
    const char *file[requestOptionCount];    // the file options' values: the caller's own texts
    SettingsTextBuilder settings;            // the NAME=VALUE pairs so far, in their order
};

void beginCommandLineRequest(CommandLineRequest *request, char *settingsText, size_t settingsSize);

// One option of the command line, value its text (null for a flag or a truth). False, with the one-line
// refusal in error, for an option given again that is not repeatable or a value the option does not take.
bool takeCommandLineOption(CommandLineRequest *request, RequestOption option, const char *value, char *error,
                           size_t errorSize);

#endif
