// Builds and checks the settings text, so that every front end refuses the same forms in the same words.
#include "camera_settings.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "settings_pairs.h"

namespace {

// Compares ranges by hand instead of calling isalnum, so the answer does not change with the
// locale and a negative char is simply refused.
bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// At most this much of a refused name or value is quoted back, so that the reason stays one line.
const int quotedLength = 60;

// Clamps before narrowing to the int that "%.*s" takes as its precision: a length of 12 stays 12,
// one of 4000 becomes 60.
int quoted(size_t length) {
    return length < static_cast<size_t>(quotedLength) ? static_cast<int>(length) : quotedLength;
}

}  // namespace

bool isSettingName(const char *name, size_t length) {
    if (length == 0) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        if (!isNameCharacter(name[k])) {
            return false;
        }
    }
    return true;
}

bool isSettingValue(const char *value, size_t length) {
    if (length == 0) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        // Through unsigned char, bytes from 0x80 up compare above ' ' and pass; as a signed char
        // they would be negative and refused as control characters.
        unsigned char c = static_cast<unsigned char>(value[k]);
        if (c <= ' ' || c == '=' || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool formatSettingNumber(double value, char *text, size_t size) {
    if (!isfinite(value) || size == 0) {
        return false;
    }
    int length = 0;
    // Both bounds keep the cast to long long defined. The upper one is strict because 2^63 is
    // itself a double but no long long; whole numbers outside the range, such as 1e300, take the
    // %g branch.
    if (floor(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        length = snprintf(text, size, "%lld", static_cast<long long>(value));
    } else {
        // Tries more digits until the text reads back equal: 0.1 stops at 15 as "0.1", while 0.1 +
        // 0.2 needs 17, "0.30000000000000004". A text that does not fit ends the loop too, since a
        // cut one proves nothing.
        for (int digits = 15; digits <= 17; ++digits) {
            length = snprintf(text, size, "%.*g", digits, value);
            if (length < 0 || static_cast<size_t>(length) >= size || strtod(text, nullptr) == value) {
                break;
            }
        }
    }
    // snprintf returns the length it wanted, so a length of size or more means the text was cut;
    // text then holds only the beginning and must not be used.
    return length > 0 && static_cast<size_t>(length) < size;
}

bool formatSettingInteger(int64_t value, char *text, size_t size) {
    // A size of 0 becomes -1 and so false. The longest result, INT64_MIN, has 20 characters and
    // needs 21 bytes.
    int length = size > 0 ? snprintf(text, size, "%lld", static_cast<long long>(value)) : -1;
    return length > 0 && static_cast<size_t>(length) < size;
}

bool formatSettingUnsigned(uint64_t value, char *text, size_t size) {
    int length = size > 0 ? snprintf(text, size, "%llu", static_cast<unsigned long long>(value)) : -1;
    return length > 0 && static_cast<size_t>(length) < size;
}

// The builder keeps the caller's buffer, which must outlive it. With size 0 nothing is written
// here, and each later append is refused.
void beginSettingsText(SettingsTextBuilder *settings, char *text, size_t size) {
    settings->text = text;
    settings->size = size;
    settings->length = 0;
    if (size > 0) {
        text[0] = '\0';
    }
}

// The tests run from the most specific reason to the most general, and the first broken rule is
// the one reported. error is written only on a refusal.
bool checkSetting(const char *name, size_t nameLength, const char *value, size_t valueLength, char *error,
                         size_t errorSize) {
    if (nameLength == 0) {
        snprintf(error, errorSize, "a setting has an empty name");
        return false;
    }
    if (!isSettingName(name, nameLength)) {
        snprintf(error, errorSize, "setting name '%.*s' has a character other than a letter, a digit or '_'",
                 quoted(nameLength), name);
        return false;
    }
    if (valueLength == 0) {
        snprintf(error, errorSize, "setting '%.*s' has an empty value", quoted(nameLength), name);
        return false;
    }
    // The drivers' own configuration is written NAME=VALUE;NAME=VALUE: a value that runs on past a ';'
    // into another pair is that habit, which deserves its own words.
    const char *semicolon = static_cast<const char *>(memchr(value, ';', valueLength));
    // For "5;Gain=2" the second search covers the 7 characters from the ';' and finds the '='. A
    // ';' with no '=' after it gets past this test, and isSettingValue accepts it.
    if (semicolon != nullptr && memchr(semicolon, '=', valueLength - static_cast<size_t>(semicolon - value)) != nullptr) {
        size_t restLength = valueLength - static_cast<size_t>(semicolon - value);
        snprintf(error, errorSize,
                 "the value of setting '%.*s' goes on with '%.*s': settings are separated by spaces, not ';'",
                 quoted(nameLength), name, quoted(restLength), semicolon);
        return false;
    }
    if (!isSettingValue(value, valueLength)) {
        snprintf(error, errorSize,
                 "the value of setting '%.*s' has a space, '=' or a control character, which the settings text "
                 "cannot carry",
                 quoted(nameLength), name);
        return false;
    }
    return true;
}

bool appendSetting(SettingsTextBuilder *settings, const char *name, size_t nameLength, const char *value,
                   size_t valueLength, char *error, size_t errorSize) {
    if (!checkSetting(name, nameLength, value, valueLength, error, errorSize)) {
        return false;
    }
    size_t separator = settings->length > 0 ? 1 : 0;
    // Counts the text without its terminator, hence the >= below: "A=1" followed by Gain and 2
    // needs 3 + 1 + 4 + 1 + 1 = 10, which fits 11 bytes but not 10.
    size_t needed = settings->length + separator + nameLength + 1 + valueLength;
    if (needed >= settings->size) {
        refuseSettingsLength(settings->size > 0 ? settings->size - 1 : 0, error, errorSize);
        return false;
    }
    // Nothing is written before this point, so a refused pair leaves the earlier text and length
    // intact.
    char *end = settings->text + settings->length;
    if (separator != 0) {
        *end++ = ' ';
    }
    memcpy(end, name, nameLength);
    end += nameLength;
    *end++ = '=';
    memcpy(end, value, valueLength);
    end[valueLength] = '\0';
    settings->length = needed;
    return true;
}

void refuseSettingsLength(size_t longest, char *error, size_t errorSize) {
    snprintf(error, errorSize, "the settings are longer than %u characters", static_cast<unsigned>(longest));
}

bool checkSettingsText(const char *text, char *error, size_t errorSize) {
    // The room every front end reads its settings into: a longer text would be cut on the way.
    if (strlen(text) >= settingsTextSize) {
        refuseSettingsLength(settingsTextSize - 1, error, errorSize);
        return false;
    }
    const char *cursor = text;
    SettingsPair pair;
    while (nextSettingsPair(&cursor, &pair)) {
        // Must come before checkSetting, which searches value without testing it for null.
        if (pair.value == nullptr) {
            snprintf(error, errorSize, "setting '%.*s' is not NAME=VALUE", quoted(pair.length), pair.text);
            return false;
        }
        if (!checkSetting(pair.text, pair.nameLength, pair.value, pair.valueLength, error, errorSize)) {
            return false;
        }
    }
    // Also reached when the text yields no pair at all, so an empty text is accepted.
    return true;
}
