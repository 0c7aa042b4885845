// The reader of the drivers' configuration texts (QCAM_SIM, QCAM_GENICAM: "key=value;key=value", lists by ',').
#ifndef TAVIK_CORE_DRIVER_CONFIG_H
#define TAVIK_CORE_DRIVER_CONFIG_H

#include <stddef.h>
#include <stdint.h>

// A piece of a configuration text: not terminated, any bytes at all.
struct ConfigText {
    const char *begin;
    size_t length;
};

bool configTextIs(ConfigText text, const char *word);

// The items of a text separated by one character. An empty text has none; every separator starts one
// more, so that an item left empty (two separators in a row, or one at either end) comes as an empty
// item, which the caller refuses as it refuses any other malformed item.
struct ConfigItems {
    ConfigText rest;
    char separator;
    bool more;
};
ConfigItems configItems(ConfigText text, char separator);
bool configNextItem(ConfigItems *items, ConfigText *item);

// Whole decimal numbers only: a '-' only where minimum is negative, no '+', no blanks, no other
// bases, nothing outside minimum..maximum.
bool configWholeNumber(ConfigText text, long long minimum, long long maximum, long long *value);

// Writes "setting 'SETTING': REASON" into out (outSize bytes, terminator included). The setting shows
// printable ASCII as itself and everything else, the backslash included, as a C escape (\n, \t, \r,
// \\, \xNN), cut with "..." between whole characters to the room the reason leaves it, so that the
// line is one readable line and the reason always comes whole.
void configRefusal(char *out, size_t outSize, ConfigText setting, const char *reason);

enum { configMaxKeys = 32 };

// What the reader knows of a driver's keys.
struct ConfigKeys {
    // The index (0 to configMaxKeys - 1) of a known key, or -1.
    int (*find)(ConfigText key);
    uint32_t repeatable;            // bit k: key k may be given more than once
    const char *unknownKeyReason;   // the refusal of a key that find does not know
    // Takes one setting's value for key: null when it is taken, else the reason it is refused.
    const char *(*take)(void *target, int key, ConfigText value);
};

// Reads "key=value;key=value" (null or empty text: nothing configured; empty settings are skipped) and
// hands each value to keys.take. Refuses, in error, a setting without '=', an unknown key, a key
// given a second time that is not repeatable, and what take refuses: false at the first. given, when
// not null, receives bit k for every key k that came.
bool readDriverConfig(const char *text, const ConfigKeys &keys, void *target, uint32_t *given, char *error,
                      size_t errorSize);

#endif
