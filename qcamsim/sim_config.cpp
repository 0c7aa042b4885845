// Parses "key=value;key=value" settings of the simulated camera, refusing anything malformed.
#include "sim_config.h"

#include <stdio.h>
#include <string.h>

namespace {

const char *const operationNames[simOperationCount] = {"load", "list", "open", "info", "grab", "close"};

struct Text {
    const char *begin;
    size_t length;
};

bool textIs(Text text, const char *word) {
    return text.length == strlen(word) && memcmp(text.begin, word, text.length) == 0;
}

// Whole decimal numbers only: no sign unless allowed, no blanks, no other bases, no overflow.
bool parseInteger(Text text, long long minimum, long long maximum, long long *value) {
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
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > (1ULL << 33)) {
            return false;
        }
    }
    long long signedValue = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (signedValue < minimum || signedValue > maximum) {
        return false;
    }
    *value = signedValue;
    return true;
}

// Splits text at separator; false when no piece is left.
bool nextPiece(Text *rest, char separator, Text *piece) {
    if (rest->length == 0) {
        return false;
    }
    const char *end = static_cast<const char *>(memchr(rest->begin, separator, rest->length));
    size_t pieceLength = end ? static_cast<size_t>(end - rest->begin) : rest->length;
    *piece = Text{rest->begin, pieceLength};
    size_t consumed = end ? pieceLength + 1 : pieceLength;
    *rest = Text{rest->begin + consumed, rest->length - consumed};
    return true;
}

struct ParseError {
    char *text;
    size_t size;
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

// "setting 'SETTING': REASON", the setting escaped and cut to the room that the reason leaves it,
// so that the reason is always there whole.
bool refuse(ParseError error, Text setting, const char *reason) {
    const char format[] = "setting '%s': %s";
    const size_t fixedLength = strlen(format) - 4 + strlen(reason);
    char shown[simConfigErrorSize];
    size_t shownSize = error.size > fixedLength ? error.size - fixedLength : 1;
    if (shownSize > sizeof shown) {
        shownSize = sizeof shown;
    }
    writeEscaped(setting, shown, shownSize);
    snprintf(error.text, error.size, format, shown, reason);
    return false;
}

bool parseInUse(Text value, SimConfig *config, ParseError error, Text setting) {
    Text piece;
    while (nextPiece(&value, ',', &piece)) {
        long long index;
        if (!parseInteger(piece, 0, qcamListCapacity - 1, &index)) {
            return refuse(error, setting, "expected camera indices from 0 to 9, separated by commas");
        }
        config->inUse[index] = true;
    }
    return true;
}

bool parseFailures(Text value, SimConfig *config, ParseError error, Text setting) {
    Text piece;
    if (value.length == 0) {
        return refuse(error, setting, "expected operation:status[:calls], e.g. fail=grab:18");
    }
    while (nextPiece(&value, ',', &piece)) {
        const char *colon = static_cast<const char *>(memchr(piece.begin, ':', piece.length));
        if (colon == nullptr) {
            return refuse(error, setting, "expected operation:status[:calls], e.g. fail=grab:18");
        }
        Text name{piece.begin, static_cast<size_t>(colon - piece.begin)};
        Text statusText{colon + 1, piece.length - name.length - 1};
        Text timesText{nullptr, 0};
        const char *secondColon = static_cast<const char *>(memchr(statusText.begin, ':', statusText.length));
        if (secondColon != nullptr) {
            timesText = Text{secondColon + 1, static_cast<size_t>(statusText.begin + statusText.length - secondColon - 1)};
            statusText.length = static_cast<size_t>(secondColon - statusText.begin);
        }
        int operation = -1;
        for (int candidate = 0; candidate < simOperationCount; ++candidate) {
            if (textIs(name, operationNames[candidate])) {
                operation = candidate;
            }
        }
        if (operation < 0) {
            return refuse(error, setting, "the operation is one of load, list, open, info, grab, close");
        }
        long long status;
        if (!parseInteger(statusText, INT32_MIN, INT32_MAX, &status)) {
            return refuse(error, setting, "the status is a whole number from -2147483648 to 2147483647");
        }
        long long times = 0;
        if (timesText.begin != nullptr && !parseInteger(timesText, 1, UINT32_MAX, &times)) {
            return refuse(error, setting, "the number of failing calls is a whole number from 1 to 4294967295");
        }
        config->failSet[operation] = true;
        config->failStatus[operation] = static_cast<QCam_Err>(status);
        config->failTimes[operation] = static_cast<uint32_t>(times);
    }
    return true;
}

// The settings that take any signed 32-bit value. given, where there is one, records that the
// setting was made, for a field the driver otherwise leaves as the grab made it.
struct SignedSetting {
    const char *key;
    int32_t SimConfig::*value;
    bool SimConfig::*given;
};

const SignedSetting signedSettings[] = {
    {"width", &SimConfig::width, nullptr},
    {"height", &SimConfig::height, nullptr},
    {"format", &SimConfig::format, nullptr},
    {"bayerpattern", &SimConfig::bayerPattern, nullptr},
    {"errorcode", &SimConfig::errorCode, nullptr},
    {"returnwidth", &SimConfig::returnWidth, &SimConfig::returnWidthSet},
    {"returnheight", &SimConfig::returnHeight, &SimConfig::returnHeightSet},
};

const SignedSetting *findSignedSetting(Text key) {
    for (const SignedSetting &candidate : signedSettings) {
        if (textIs(key, candidate.key)) {
            return &candidate;
        }
    }
    return nullptr;
}

// The frame formats a grab reports unless told otherwise: 8-bit or 16-bit monochrome by depth.
enum { simFormatMono8 = 2, simFormatMono16 = 3 };

}  // namespace

uint32_t simBytesPerPixel(uint16_t bits) {
    // The word sizes of the host's integer classes, which a real driver fills; past 64 bits no
    // class holds a pixel and the bytes are simply packed.
    if (bits <= 8) {
        return 1;
    }
    if (bits <= 16) {
        return 2;
    }
    if (bits <= 32) {
        return 4;
    }
    if (bits <= 64) {
        return 8;
    }
    return (static_cast<uint32_t>(bits) + 7u) / 8u;
}

uint32_t simPixelsAlong(int32_t dimension) {
    return dimension > 0 ? static_cast<uint32_t>(dimension) : 0u;
}

uint64_t simFrameBytes(const SimConfig *config) {
    uint64_t pixels = uint64_t{simPixelsAlong(config->width)} * simPixelsAlong(config->height);  // below 2^62
    uint64_t bytesPerPixel = simBytesPerPixel(config->bits);
    return pixels > UINT64_MAX / bytesPerPixel ? UINT64_MAX : pixels * bytesPerPixel;
}

bool parseSimConfig(const char *text, SimConfig *config, char *errorText, size_t errorSize) {
    // A scientific camera's default: one free camera, 1392 x 1040 pixels of 12-bit data in 16-bit words.
    *config = SimConfig{};
    config->cameraCount = 1;
    config->width = 1392;
    config->height = 1040;
    config->bits = 12;
    bool imageSizeSet = false;
    bool formatSet = false;
    ParseError error{errorText, errorSize};

    Text rest{text ? text : "", text ? strlen(text) : 0};
    Text setting;
    while (nextPiece(&rest, ';', &setting)) {
        if (setting.length == 0) {
            continue;
        }
        const char *equals = static_cast<const char *>(memchr(setting.begin, '=', setting.length));
        if (equals == nullptr) {
            return refuse(error, setting, "expected key=value");
        }
        Text key{setting.begin, static_cast<size_t>(equals - setting.begin)};
        Text value{equals + 1, setting.length - key.length - 1};
        long long number = 0;
        const SignedSetting *signedSetting = findSignedSetting(key);
        if (signedSetting != nullptr) {
            if (!parseInteger(value, INT32_MIN, INT32_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from -2147483648 to 2147483647");
            }
            config->*signedSetting->value = static_cast<int32_t>(number);
            if (signedSetting->given != nullptr) {
                config->*signedSetting->given = true;
            }
            if (textIs(key, "format")) {
                formatSet = true;  // otherwise it follows the depth, which may come later
            }
        } else if (textIs(key, "cameras")) {
            if (!parseInteger(value, 0, UINT32_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from 0 to 4294967295");
            }
            config->cameraCount = static_cast<uint32_t>(number);
        } else if (textIs(key, "inuse")) {
            if (!parseInUse(value, config, error, setting)) {
                return false;
            }
        } else if (textIs(key, "bits")) {
            if (!parseInteger(value, 0, UINT16_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from 0 to 65535");
            }
            config->bits = static_cast<uint16_t>(number);
        } else if (textIs(key, "imagesize") || textIs(key, "returnsize")) {
            if (!parseInteger(value, 0, UINT32_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from 0 to 4294967295");
            }
            if (textIs(key, "imagesize")) {
                imageSizeSet = true;
                config->imageSize = static_cast<uint32_t>(number);
            } else {
                config->returnSizeSet = true;
                config->returnSize = static_cast<uint32_t>(number);
            }
        } else if (textIs(key, "pattern")) {
            if (textIs(value, "picture")) {
                config->pattern = simPatternPicture;
            } else if (textIs(value, "index")) {
                config->pattern = simPatternIndex;
            } else {
                return refuse(error, setting, "the pattern is picture or index");
            }
        } else if (textIs(key, "exhaustheap")) {
            if (!parseInteger(value, 0, 1, &number)) {
                return refuse(error, setting, "expected 0 or 1");
            }
            config->exhaustHeap = number == 1;
        } else if (textIs(key, "fail")) {
            if (!parseFailures(value, config, error, setting)) {
                return false;
            }
        } else {
            return refuse(error, setting,
                          "unknown key; the keys are cameras, inuse, width, height, bits, pattern, imagesize, format, "
                          "bayerpattern, errorcode, returnsize, returnwidth, returnheight, exhaustheap, fail");
        }
    }

    if (!formatSet) {
        config->format = config->bits > 8 ? simFormatMono16 : simFormatMono8;
    }
    if (!imageSizeSet) {
        uint64_t bytes = simFrameBytes(config);
        if (bytes > UINT32_MAX) {
            snprintf(errorText, errorSize,
                     "width x height x bytes per pixel is over 4294967295 bytes; make the frame smaller or set imagesize");
            return false;
        }
        config->imageSize = static_cast<uint32_t>(bytes);
    }
    return true;
}
