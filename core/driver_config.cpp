// Reads the drivers' configuration texts and words their refusals, whatever bytes the environment held.
#include "driver_config.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

bool configTextIs(ConfigText text, const char *word) {
    return text.length == strlen(word) && memcmp(text.begin, word, text.length) == 0;
}

ConfigItems configItems(ConfigText text, char separator) {
    return ConfigItems{text, separator, text.length > 0};
}

bool configNextItem(ConfigItems *items, ConfigText *item) {
    if (!items->more) {
        return false;
    }
    ConfigText rest = items->rest;
    const char *end = rest.length > 0 ? static_cast<const char *>(memchr(rest.begin, items->separator, rest.length))
                                      : nullptr;
    size_t itemLength = end ? static_cast<size_t>(end - rest.begin) : rest.length;
    *item = ConfigText{rest.begin, itemLength};
    size_t consumed = end ? itemLength + 1 : itemLength;
    items->rest = ConfigText{rest.begin + consumed, rest.length - consumed};
    items->more = end != nullptr;  // after a separator comes one more item, if only an empty one
    return true;
}

bool configWholeNumber(ConfigText text, long long minimum, long long maximum, long long *value) {
    size_t position = 0;
    bool negative = false;
    if (position < text.length && text.begin[position] == '-' && minimum < 0) {
        negative = true;
        ++position;
    }
    if (position == text.length) {
        return false;
    }
    unsigned long long magnitude = 0;
    for (; position < text.length; ++position) {
        char c = text.begin[position];
        if (c < '0' || c > '9') {
            return false;
        }
        if (magnitude > static_cast<unsigned long long>(LLONG_MAX) / 10) {
            return false;  // past any range, before it could overflow
        }
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX)) {
        return false;
    }
    long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (signedValue < minimum || signedValue > maximum) {
        return false;
    }
    *value = signedValue;
    return true;
}

namespace {

// One character as a refusal shows it: printable ASCII as itself, anything else as a C escape, so
// that a refusal stays one readable line whatever the environment held. The backslash is escaped
// too, so that the text shown reads back unambiguously. Returns the length written (1, 2 or 4).
size_t escapeCharacter(unsigned char c, char shown[5]) {
    char letter = c == '\n' ? 'n' : c == '\t' ? 't' : c == '\r' ? 'r' : c == '\\' ? '\\' : '\0';
    if (letter != '\0') {
        shown[0] = '\\';
        shown[1] = letter;
        shown[2] = '\0';
        return 2;
    }
    if (c < 0x20 || c > 0x7e) {
        snprintf(shown, 5, "\\x%02x", c);
        return 4;
    }
    shown[0] = static_cast<char>(c);
    shown[1] = '\0';
    return 1;
}

// Writes text escaped into out (outSize bytes, terminator included). When the whole does not fit,
// as many whole characters as fit are followed by "...", so that an escape is never cut in two.
void writeEscaped(ConfigText text, char *out, size_t outSize) {
    if (outSize == 0) {
        return;
    }
    char shown[5];
    size_t fullLength = 0;
    for (size_t i = 0; i < text.length; ++i) {
        fullLength += escapeCharacter(static_cast<unsigned char>(text.begin[i]), shown);
    }
    const size_t limit = outSize - 1;
    const size_t cutMarkLength = 3;
    const bool cut = fullLength > limit;
    const size_t room = !cut ? limit : limit > cutMarkLength ? limit - cutMarkLength : 0;
    size_t written = 0;
    for (size_t i = 0; i < text.length; ++i) {
        size_t length = escapeCharacter(static_cast<unsigned char>(text.begin[i]), shown);
        if (written + length > room) {
            break;
        }
        memcpy(out + written, shown, length);
        written += length;
    }
    if (cut && written + cutMarkLength <= limit) {
        memcpy(out + written, "...", cutMarkLength);
        written += cutMarkLength;
    }
    out[written] = '\0';
}

bool refuse(char *error, size_t errorSize, ConfigText setting, const char *reason) {
    configRefusal(error, errorSize, setting, reason);
    return false;
}

}  // namespace

void configRefusal(char *out, size_t outSize, ConfigText setting, const char *reason) {
    const char format[] = "setting '%s': %s";
    const size_t fixedLength = strlen(format) - 4 + strlen(reason);
    char shown[256];
    size_t shownSize = outSize > fixedLength ? outSize - fixedLength : 1;
    if (shownSize > sizeof shown) {
        shownSize = sizeof shown;
    }
    writeEscaped(setting, shown, shownSize);
    snprintf(out, outSize, format, shown, reason);
}

bool readDriverConfig(const char *text, const ConfigKeys &keys, void *target, uint32_t *given, char *error,
                      size_t errorSize) {
    uint32_t seen = 0;
    ConfigItems settings = configItems(ConfigText{text ? text : "", text ? strlen(text) : 0}, ';');
    ConfigText setting;
    while (configNextItem(&settings, &setting)) {
        if (setting.length == 0) {
            continue;
        }
        const char *equals = static_cast<const char *>(memchr(setting.begin, '=', setting.length));
        if (equals == nullptr) {
            return refuse(error, errorSize, setting, "expected key=value");
        }
        ConfigText key{setting.begin, static_cast<size_t>(equals - setting.begin)};
        ConfigText value{equals + 1, setting.length - key.length - 1};
        int index = keys.find(key);
        if (index < 0 || index >= configMaxKeys) {
            return refuse(error, errorSize, setting, keys.unknownKeyReason);
        }
        uint32_t bit = 1u << index;
        if ((seen & bit) != 0 && (keys.repeatable & bit) == 0) {
            return refuse(error, errorSize, setting, "the key is given twice");
        }
        seen |= bit;
        const char *refusal = keys.take(target, index, value);
        if (refusal != nullptr) {
            return refuse(error, errorSize, setting, refusal);
        }
    }
    if (given != nullptr) {
        *given = seen;
    }
    return true;
}
