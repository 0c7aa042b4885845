// Walks a settings text pair by pair and tells a decimal value, so that every reader of it reads the text alike.
#include "settings_pairs.h"

#include <string.h>

bool nextSettingsPair(const char **cursor, SettingsPair *pair) {
    const char *at = *cursor;
    while (*at == ' ') {
        ++at;
    }
    if (*at == '\0') {
        *cursor = at;
        return false;
    }
    const char *begin = at;
    while (*at != '\0' && *at != ' ') {
        ++at;
    }
    *cursor = at;
    pair->text = begin;
    pair->length = static_cast<size_t>(at - begin);
    const char *equals = static_cast<const char *>(memchr(begin, '=', pair->length));
    pair->nameLength = equals != nullptr ? static_cast<size_t>(equals - begin) : pair->length;
    pair->value = equals != nullptr ? equals + 1 : nullptr;
    pair->valueLength = equals != nullptr ? pair->length - pair->nameLength - 1 : 0;
    return true;
}

namespace {

// Steps *at past the decimal digits there; false when there was none.
bool skipDigits(const char **at, const char *end) {
    const char *start = *at;
    while (*at < end && **at >= '0' && **at <= '9') {
        ++*at;
    }
    return *at > start;
}

}  // namespace

bool isDecimalSettingNumber(const char *value, size_t length, bool whole) {
    const char *at = value;
    const char *end = value + length;
    if (at < end && *at == '-') {
        ++at;
    }
    const char *integerPart = at;
    if (!skipDigits(&at, end) || (*integerPart == '0' && at - integerPart > 1)) {
        return false;
    }
    if (!whole && at < end && *at == '.') {
        ++at;
        if (!skipDigits(&at, end)) {
            return false;
        }
    }
    if (!whole && at < end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < end && (*at == '+' || *at == '-')) {
            ++at;
        }
        if (!skipDigits(&at, end)) {
            return false;
        }
    }
    return at == end;
}
