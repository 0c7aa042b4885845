// Shows a malformed setting in one readable line, whatever bytes the environment held.
#include "sim_refusal_text.h"

#include <stdio.h>
#include <string.h>

namespace {

struct Text {
    const char *begin;
    size_t length;
};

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
void writeEscaped(Text text, char *out, size_t outSize) {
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

}  // namespace

void formatRefusal(char *out, size_t outSize, const char *setting, size_t settingLength, const char *reason) {
    const char format[] = "setting '%s': %s";
    const size_t fixedLength = strlen(format) - 4 + strlen(reason);
    char shown[256];
    size_t shownSize = outSize > fixedLength ? outSize - fixedLength : 1;
    if (shownSize > sizeof shown) {
        shownSize = sizeof shown;
    }
    writeEscaped(Text{setting, settingLength}, shown, shownSize);
    snprintf(out, outSize, format, shown, reason);
}
