// The JSON text each page keeps about its frame: the index, the record's fields by the core's table, the acquisition.
#include "frame_page.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "frame_fields.h"

namespace {

// The fields of a frame without a record: what its pixels say of it.
bool impliedByPixels(FrameFieldId id) {
    return id == frameFieldWidth || id == frameFieldHeight || id == frameFieldSize || id == frameFieldBits;
}

const FrameField *fieldNamed(const char *pageKey) {
    for (const FrameField &field : frameFields) {
        if (strcmp(field.pageKey, pageKey) == 0) {
            return &field;
        }
    }
    return nullptr;
}

// What a character is written as, or null for itself; own is room for a replacement made for it.
typedef const char *(*Escape)(unsigned char c, char *own);
enum { escapeRoom = 8 };

size_t escapedWith(const char *text, char *out, Escape escape) {
    size_t length = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c != '\0'; ++c) {
        char own[escapeRoom];
        const char *replacement = escape(*c, own);
        size_t n = replacement != nullptr ? strlen(replacement) : 1;
        if (out != nullptr) {
            if (replacement != nullptr) {
                memcpy(out + length, replacement, n);
            } else {
                out[length] = static_cast<char>(*c);
            }
        }
        length += n;
    }
    if (out != nullptr) {
        out[length] = '\0';
    }
    return length;
}

const char *jsonEscape(unsigned char c, char *own) {
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: break;
    }
    if (c < 0x20 || c == 0x7F) {
        snprintf(own, escapeRoom, "\\u%04x", c);
        return own;
    }
    return nullptr;
}

const char *xmlEscape(unsigned char c, char *own) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: break;
    }
    // XML 1.0 has no control characters but these three; the others are written as spaces.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        own[0] = ' ';
        own[1] = '\0';
        return own;
    }
    return nullptr;
}

size_t textOrEmptyLength(const char *text) {
    return text != nullptr ? strlen(text) : 0;
}

}  // namespace

size_t jsonEscaped(const char *text, char *out) {
    return escapedWith(text, out, jsonEscape);
}

size_t xmlEscaped(const char *text, char *out) {
    return escapedWith(text, out, xmlEscape);
}

FrameRecordValues framePageValues(const FrameFilePage *page) {
    CameraFrame none{};
    return FrameRecordValues{page->record != nullptr ? *page->record : none, page->cameraId, page->uniqueId,
                             page->grabStatus, page->closeStatus, page->stamp};
}

int64_t framePageTimeNs(const FrameFilePage *page) {
    const FrameRecordValues values = framePageValues(page);
    // Looked up by name, so that a finer field the table gains is the one read; a stream's, which is 0
    // for a frame of one acquisition per frame (nothing known), then gives way to the record's.
    if (const FrameField *nanoseconds = fieldNamed("timeStampNs")) {
        uint64_t streamNs = frameFieldWideValue(nanoseconds, &values);
        if (streamNs != 0) {
            return streamNs > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(streamNs);
        }
    }
    const FrameField *milliseconds = fieldNamed("timeStamp");
    return milliseconds != nullptr ? frameFieldValue(milliseconds, &values, milliseconds->heldWidth) * 1000000 : 0;
}

void isoTimeText(int64_t wallTimeMs, char *text, size_t textSize) {
    time_t seconds = static_cast<time_t>(wallTimeMs / 1000);
    struct tm utc;
    if (gmtime_r(&seconds, &utc) == nullptr) {
        snprintf(text, textSize, "1970-01-01T00:00:00.000Z");
        return;
    }
    snprintf(text, textSize, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
             utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(wallTimeMs % 1000));
}

size_t frameDescriptionBound(const FrameFilePage *page) {
    // Every number at its widest and every key: well under 1 KiB; a text escaped is at most six
    // times its length (\u00XX).
    return 1024 + 6 * (textOrEmptyLength(page->settings) + textOrEmptyLength(page->driverName) +
                       textOrEmptyLength(page->driverFile));
}

size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize) {
    const FrameRecordValues values = framePageValues(page);
    size_t length = 0;
    // Each piece is written where the last ended; one that did not fit means the text is too small.
    auto append = [&](int written) {
        if (written < 0 || static_cast<size_t>(written) >= textSize - length) {
            return false;
        }
        length += static_cast<size_t>(written);
        return true;
    };
    auto appendText = [&](const char *key, const char *value) {
        if (value == nullptr || value[0] == '\0') {
            return append(snprintf(text + length, textSize - length, ",\"%s\":null", key));
        }
        size_t escaped = jsonEscaped(value, nullptr);
        size_t keyLength = strlen(key);
        if (length + keyLength + escaped + 7 >= textSize) {
            return false;
        }
        length += static_cast<size_t>(snprintf(text + length, textSize - length, ",\"%s\":\"", key));
        jsonEscaped(value, text + length);
        length += escaped;
        return append(snprintf(text + length, textSize - length, "\""));
    };
    if (textSize == 0 || !append(snprintf(text, textSize, "{\"index\":%u", static_cast<unsigned>(page->index)))) {
        return 0;
    }
    for (const FrameField &field : frameFields) {
        bool appended = true;
        if (page->record == nullptr) {
            if (!impliedByPixels(field.id)) {
                continue;
            }
            long long implied = field.id == frameFieldWidth    ? page->width
                                : field.id == frameFieldHeight ? page->height
                                : field.id == frameFieldBits   ? static_cast<long long>(page->sampleBytes) * 8
                                                               : static_cast<long long>(page->width) * page->height *
                                                                     page->sampleBytes;
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":%lld", field.pageKey, implied));
        } else if (field.id == frameFieldCloseStatus && !page->closeKnown) {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":null", field.pageKey));
        } else if (field.heldWidth == frameFieldUnsigned64) {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":%llu", field.pageKey,
                                       static_cast<unsigned long long>(frameFieldWideValue(&field, &values))));
        } else {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":%lld", field.pageKey,
                                       static_cast<long long>(frameFieldValue(&field, &values, field.heldWidth))));
        }
        if (!appended) {
            return 0;
        }
    }
    char wallTime[32];
    if (page->wallTimeMs > 0) {
        isoTimeText(page->wallTimeMs, wallTime, sizeof wallTime);
    }
    if (!appendText("wallTime", page->wallTimeMs > 0 ? wallTime : nullptr) ||
        !appendText("driver", page->driverName) || !appendText("driverFile", page->driverFile) ||
        !appendText("settings", page->settings) || !append(snprintf(text + length, textSize - length, "}"))) {
        return 0;
    }
    return length;
}
