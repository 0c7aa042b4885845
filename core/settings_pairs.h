// The walk through a settings text of NAME=VALUE pairs separated by spaces, and the decimal form of a value.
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

// Whether a value (length characters, not terminated) is a number in decimal as the front ends write
// one: an optional '-', digits without a leading zero ("0" alone, or "0" before the point), then,
// unless whole is asked for, optionally '.' and digits and an exponent ('e' or 'E', an optional sign,
// digits). The readers of other forms take some of these otherwise ("0x10" as 16, "010" as 8) or in
// part ("12abc" as 12), so a driver that takes numbers takes only this form and refuses the rest.
bool isDecimalSettingNumber(const char *value, size_t length, bool whole);

#endif
