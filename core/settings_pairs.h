// The walk through a settings text of NAME=VALUE pairs separated by spaces, shared by the core and both drivers.
#ifndef TAVIK_CORE_SETTINGS_PAIRS_H
#define TAVIK_CORE_SETTINGS_PAIRS_H

#include <stddef.h>

// One pair as it stands in the text: nothing is terminated, and nothing is checked beyond the first '='.
struct SettingsPair {
    const char *text;    // the whole pair, its name first
    size_t length;
    size_t nameLength;   // the characters before the first '=': the whole pair when it has none
    const char *value;   // the characters after the first '=', or null when the pair has no '='
    size_t valueLength;
};

// Steps *cursor (in a terminated text) past any spaces and the pair after them, which it gives in
// pair. False, with *cursor at the terminator, when only spaces were left.
bool nextSettingsPair(const char **cursor, SettingsPair *pair);

#endif
