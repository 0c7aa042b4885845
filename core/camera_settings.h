// The settings text that front ends hand the driver (NAME=VALUE pairs separated by spaces), and its rules.
#ifndef TAVIK_CORE_CAMERA_SETTINGS_H
#define TAVIK_CORE_CAMERA_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

// Room for one settings text and its terminator: each front end reads its settings into this much,
// taken before the driver is loaded.
enum { settingsTextSize = 4096, settingsErrorSize = 200 };

// A name is one or more ASCII letters, digits and underscores: GenICam's own feature names.
bool isSettingName(const char *name, size_t length);

// A value in text is one or more characters, none of them a space, '=' or a control character:
// the text form has no way to carry those.
bool isSettingValue(const char *value, size_t length);

// The rules of one pair, NAME=VALUE, with a one-line reason (no line end) in error when they are
// broken: the name empty or not a name, the value empty or not a value (one that runs on past a ';'
// into another pair said to be so: settings are separated by spaces).
bool checkSetting(const char *name, size_t nameLength, const char *value, size_t valueLength, char *error,
                  size_t errorSize);

// A number as the driver reads it back: a whole number from -2^63 to below 2^63 in its digits
// ("5000"), any other in the shortest of %.15g, %.16g, %.17g that reads back as the same double.
// False for infinities and NaN, and when it does not fit.
bool formatSettingNumber(double value, char *text, size_t size);

// A value of an integer class in its exact digits, beyond what a double holds: every int64_t, and
// every uint64_t (those above INT64_MAX included). False when it does not fit.
bool formatSettingInteger(int64_t value, char *text, size_t size);
bool formatSettingUnsigned(uint64_t value, char *text, size_t size);

// A settings text being built pair by pair, in the order given.
struct SettingsTextBuilder {
    char *text;     // terminated after every append
    size_t size;    // bytes of text
    size_t length;  // characters so far
};
void beginSettingsText(SettingsTextBuilder *settings, char *text, size_t size);

// Appends NAME=VALUE after a space when something is there already. False, with a one-line reason
// (no line end) in error and the text as it was, for a name or value that breaks the rules above or
// a text that would not fit.
bool appendSetting(SettingsTextBuilder *settings, const char *name, size_t nameLength, const char *value,
                   size_t valueLength, char *error, size_t errorSize);

// Checks a whole text as a user wrote it ("ExposureTimeAbs=5000 GainRaw=1"): at most
// settingsTextSize - 1 characters, pairs separated by one or more spaces, each of them as appendSetting
// takes it. False, with the reason in error.
bool checkSettingsText(const char *text, char *error, size_t errorSize);

// The reason of a settings text longer than longest characters.
void refuseSettingsLength(size_t longest, char *error, size_t errorSize);

#endif
