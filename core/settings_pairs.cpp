// Walks a settings text pair by pair, so that every reader of it splits the text the same way.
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
