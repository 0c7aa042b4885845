// Parses "key=value;key=value" settings of the simulated camera, refusing anything malformed.
#include "sim_config.h"

#include <stdio.h>
#include <string.h>

#include "sim_frame_geometry.h"
#include "sim_refusal_text.h"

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

bool refuse(ParseError error, Text setting, const char *reason) {
    formatRefusal(error.text, error.size, setting.begin, setting.length, reason);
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

// A comma-separated value per list position, from the first; positions not given keep theirs.
bool parsePerCamera(Text value, int32_t *values, ParseError error, Text setting) {
    Text piece;
    uint32_t position = 0;
    if (value.length == 0) {
        return refuse(error, setting, "expected up to 10 whole numbers from -2147483648 to 2147483647, separated by commas");
    }
    while (nextPiece(&value, ',', &piece)) {
        long long number;
        if (position == qcamListCapacity || !parseInteger(piece, INT32_MIN, INT32_MAX, &number)) {
            return refuse(error, setting,
                          "expected up to 10 whole numbers from -2147483648 to 2147483647, separated by commas");
        }
        values[position++] = static_cast<int32_t>(number);
    }
    // "1," leaves an empty last piece, which nextPiece does not yield.
    if (setting.begin[setting.length - 1] == ',') {
        return refuse(error, setting, "expected up to 10 whole numbers from -2147483648 to 2147483647, separated by commas");
    }
    return true;
}

bool parseFailures(Text value, SimConfig *config, ParseError error, Text setting) {
    Text piece;
    if (value.length == 0) {
        return refuse(error, setting, "expected operation:status[:calls[:after]], e.g. fail=grab:18");
    }
    while (nextPiece(&value, ',', &piece)) {
        const char *colon = static_cast<const char *>(memchr(piece.begin, ':', piece.length));
        if (colon == nullptr) {
            return refuse(error, setting, "expected operation:status[:calls[:after]], e.g. fail=grab:18");
        }
        Text name{piece.begin, static_cast<size_t>(colon - piece.begin)};
        Text statusText{colon + 1, piece.length - name.length - 1};
        Text timesText{nullptr, 0};
        Text afterText{nullptr, 0};
        const char *secondColon = static_cast<const char *>(memchr(statusText.begin, ':', statusText.length));
        if (secondColon != nullptr) {
            timesText = Text{secondColon + 1, static_cast<size_t>(statusText.begin + statusText.length - secondColon - 1)};
            statusText.length = static_cast<size_t>(secondColon - statusText.begin);
            const char *thirdColon = static_cast<const char *>(memchr(timesText.begin, ':', timesText.length));
            if (thirdColon != nullptr) {
                afterText = Text{thirdColon + 1, static_cast<size_t>(timesText.begin + timesText.length - thirdColon - 1)};
                timesText.length = static_cast<size_t>(thirdColon - timesText.begin);
            }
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
        long long after = 0;
        if (afterText.begin != nullptr && !parseInteger(afterText, 0, UINT32_MAX, &after)) {
            return refuse(error, setting, "the number of calls that work first is a whole number from 0 to 4294967295");
        }
        config->failSet[operation] = true;
        config->failAfter[operation] = static_cast<uint32_t>(after);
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

bool parseSimConfig(const char *text, SimConfig *config, char *errorText, size_t errorSize) {
    // A scientific camera's default: one free camera, 1392 x 1040 pixels of 12-bit data in 16-bit words.
    *config = SimConfig{};
    config->cameraCount = 1;
    config->width = 1392;
    config->height = 1040;
    config->bits = 12;
    for (uint32_t position = 0; position < qcamListCapacity; ++position) {
        config->cameraIds[position] = static_cast<int32_t>(position + 1);
        config->uniqueIds[position] = static_cast<int32_t>(simUniqueIdBase + position);
    }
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
        } else if (textIs(key, "cameraids") || textIs(key, "uniqueids")) {
            if (!parsePerCamera(value, textIs(key, "cameraids") ? config->cameraIds : config->uniqueIds, error, setting)) {
                return false;
            }
        } else if (textIs(key, "openms") || textIs(key, "grabms") || textIs(key, "closems")) {
            if (!parseInteger(value, 0, simLongestDelayMs, &number)) {
                return refuse(error, setting, "expected milliseconds, a whole number from 0 to 3600000");
            }
            SimOperation operation = textIs(key, "openms") ? simOpen : textIs(key, "grabms") ? simGrab : simClose;
            config->delayMs[operation] = static_cast<uint32_t>(number);
        } else if (textIs(key, "inuse")) {
            if (!parseInUse(value, config, error, setting)) {
                return false;
            }
        } else if (textIs(key, "bits")) {
            if (!parseInteger(value, 0, UINT16_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from 0 to 65535");
            }
            config->bits = static_cast<uint16_t>(number);
        } else if (textIs(key, "tornbytes")) {
            if (!parseInteger(value, 0, UINT32_MAX, &number)) {
                return refuse(error, setting, "expected a whole number from 0 to 4294967295");
            }
            config->tornBytes = static_cast<uint32_t>(number);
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
                          "unknown key; the keys are cameras, cameraids, uniqueids, inuse, width, height, bits, pattern, "
                          "imagesize, format, bayerpattern, errorcode, returnsize, returnwidth, returnheight, openms, "
                          "grabms, closems, exhaustheap, tornbytes, fail");
        }
    }

    if (!formatSet) {
        config->format = config->bits > 8 ? simFormatMono16 : simFormatMono8;
    }
    if (!imageSizeSet) {
        uint64_t bytes = simFrameBytes(config->width, config->height, config->bits);
        if (bytes > UINT32_MAX) {
            snprintf(errorText, errorSize,
                     "width x height x bytes per pixel is over 4294967295 bytes; make the frame smaller or set imagesize");
            return false;
        }
        config->imageSize = static_cast<uint32_t>(bytes);
    }
    return true;
}
