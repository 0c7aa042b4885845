// The reader of a driver's settings text ("key=value;key=value", lists separated by ','), shared by the drivers.
#ifndef TAVIK_CORE_SETTINGS_TEXT_H
#define TAVIK_CORE_SETTINGS_TEXT_H

#include <stddef.h>
#include <stdint.h>

// A piece of a settings text: not terminated, any bytes at all.
struct SettingsText {
    const char *begin;
    size_t length;
};

bool settingsTextIs(SettingsText text, const char *word);

// The items of a text separated by one character. An empty text has none; every separator starts one
// more, so that an item left empty (two separators in a row, or one at either end) comes as an empty
// item, which the caller refuses as it refuses any other malformed item.
struct SettingsItems {
    SettingsText rest;
    char separator;
    bool more;
};
SettingsItems settingsItems(SettingsText text, char separator);
bool settingsNextItem(SettingsItems *items, SettingsText *item);

// Whole decimal numbers only: a '-' only where minimum is negative, no '+', no blanks, no other
// bases, nothing outside minimum..maximum.
bool settingsWholeNumber(SettingsText text, long long minimum, long long maximum, long long *value);

// Writes "setting 'SETTING': REASON" into out (outSize bytes, terminator included). The setting shows
// printable ASCII as itself and everything else, the backslash included, as a C escape (\n, \t, \r,
// \\, \xNN), cut with "..." between whole characters to the room the reason leaves it, so that the
// line is one readable line and the reason always comes whole.
void settingsRefusal(char *out, size_t outSize, SettingsText setting, const char *reason);

enum { settingsMaxKeys = 32 };

// What the reader knows of a driver's keys.
struct SettingsKeys {
    // The index (0 to settingsMaxKeys - 1) of a known key, or -1.
    int (*find)(SettingsText key);
    uint32_t repeatable;            // bit k: key k may be given more than once
    const char *unknownKeyReason;   // the refusal of a key that find does not know
    // Takes one setting's value for key: null when it is taken, else the reason it is refused.
    const char *(*take)(void *target, int key, SettingsText value);
};

// Reads "key=value;key=value" (null or empty text: no settings; empty settings are skipped) and
// hands each value to keys.take. Refuses, in error, a setting without '=', an unknown key, a key
// given a second time that is not repeatable, and what take refuses: false at the first. given, when
// not null, receives bit k for every key k that came.
bool readSettingsText(const char *text, const SettingsKeys &keys, void *target, uint32_t *given, char *error,
                      size_t errorSize);

#endif
