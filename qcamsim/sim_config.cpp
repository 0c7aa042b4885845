// Parses "key=value;key=value" settings of the simulated camera, refusing anything malformed.
#include "sim_config.h"

#include <stdio.h>
#include <string.h>

#include "driver_config.h"
#include "sim_frame_geometry.h"

const char *const simOperationNames[simOperationCount] = {"load", "list", "open",  "info",  "grab",
                                                          "close", "start", "queue", "take", "stop"};

namespace {

// The limits are plain words here and have to follow qcamListCapacity and the int32_t range that
// readPerCamera checks.
const char *const perCameraReason = "expected up to 10 whole numbers from -2147483648 to 2147483647, separated by commas";
// Given for an empty value and for an item without a status; a field that is present but out of
// range gets a reason of its own.
const char *const failReason = "expected operation:status[:calls[:after]], e.g. fail=grab:18";

// Empty: no camera in use.
const char *readInUse(SimConfig *config, ConfigText value) {
    ConfigItems items = configItems(value, ',');
    ConfigText item;
    while (configNextItem(&items, &item)) {
        long long index;
        if (!configWholeNumber(item, 0, qcamListCapacity - 1, &index)) {
            return "expected camera indices from 0 to 9, separated by commas";
        }
        config->inUse[index] = true;
    }
    return nullptr;
}

// A comma-separated value per list position, from the first; positions not given keep theirs.
const char *readPerCamera(int32_t *values, ConfigText value) {
    if (value.length == 0) {
        return perCameraReason;
    }
    ConfigItems items = configItems(value, ',');
    ConfigText item;
    uint32_t position = 0;
    while (configNextItem(&items, &item)) {
        long long number;
        if (position == qcamListCapacity || !configWholeNumber(item, INT32_MIN, INT32_MAX, &number)) {
            return perCameraReason;
        }
        values[position++] = static_cast<int32_t>(number);
    }
    return nullptr;
}

const char *readFailures(SimConfig *config, ConfigText value) {
    if (value.length == 0) {
        return failReason;
    }
    ConfigItems items = configItems(value, ',');
    ConfigText item;
    while (configNextItem(&items, &item)) {
        // operation:status[:calls[:after]]
        ConfigItems fields = configItems(item, ':');
        ConfigText name{nullptr, 0};
        ConfigText statusText{nullptr, 0};
        ConfigText timesText{nullptr, 0};
        ConfigText afterText{nullptr, 0};
        configNextItem(&fields, &name);
        if (!configNextItem(&fields, &statusText)) {
            return failReason;
        }
        configNextItem(&fields, &timesText);
        if (configNextItem(&fields, &afterText) && fields.more) {
            afterText.length = static_cast<size_t>(fields.rest.begin + fields.rest.length - afterText.begin);
        }
        int operation = -1;
        for (int candidate = 0; candidate < simOperationCount; ++candidate) {
            if (configTextIs(name, simOperationNames[candidate])) {
                operation = candidate;
            }
        }
        if (operation < 0) {
            return "the operation is one of load, list, open, info, grab, close, start, queue, take, stop";
        }
        long long status;
        if (!configWholeNumber(statusText, INT32_MIN, INT32_MAX, &status)) {
            return "the status is a whole number from -2147483648 to 2147483647";
        }
        long long times = 0;
        if (timesText.begin != nullptr && !configWholeNumber(timesText, 1, UINT32_MAX, &times)) {
            return "the number of failing calls is a whole number from 1 to 4294967295";
        }
        long long after = 0;
        if (afterText.begin != nullptr && !configWholeNumber(afterText, 0, UINT32_MAX, &after)) {
            return "the number of calls that work first is a whole number from 0 to 4294967295";
        }
        config->failSet[operation] = true;
        config->failAfter[operation] = static_cast<uint32_t>(after);
        config->failStatus[operation] = static_cast<QCam_Err>(status);
        config->failTimes[operation] = static_cast<uint32_t>(times);
    }
    return nullptr;
}

const char *const dropReason =
    "expected frame ids ID or FIRST-LAST (from 1), at most 8, or every:N (N from 2) once, separated by commas";

// ID, FIRST-LAST or every:N, comma-separated.
const char *readDrops(SimConfig *config, ConfigText value) {
    if (value.length == 0) {
        return dropReason;
    }
    ConfigItems items = configItems(value, ',');
    ConfigText item;
    while (configNextItem(&items, &item)) {
        ConfigItems every = configItems(item, ':');
        ConfigText word{nullptr, 0};
        ConfigText count{nullptr, 0};
        configNextItem(&every, &word);
        if (configTextIs(word, "every")) {
            long long n;
            if (!configNextItem(&every, &count) || every.more || config->dropEvery != 0 ||
                !configWholeNumber(count, 2, INT64_MAX, &n)) {
                return dropReason;
            }
            config->dropEvery = static_cast<uint64_t>(n);
            continue;
        }
        ConfigItems bounds = configItems(item, '-');
        ConfigText first{nullptr, 0};
        ConfigText last{nullptr, 0};
        configNextItem(&bounds, &first);
        bool ranged = configNextItem(&bounds, &last);
        long long from;
        long long to;
        if (bounds.more || config->dropRangeCount == simDropRangeCapacity ||
            !configWholeNumber(first, 1, INT64_MAX, &from) ||
            !configWholeNumber(ranged ? last : first, from, INT64_MAX, &to)) {
            return dropReason;
        }
        config->dropFirst[config->dropRangeCount] = static_cast<uint64_t>(from);
        config->dropLast[config->dropRangeCount] = static_cast<uint64_t>(to);
        ++config->dropRangeCount;
    }
    return nullptr;
}

const char *readPattern(SimConfig *config, ConfigText value) {
    if (configTextIs(value, "picture")) {
        config->pattern = simPatternPicture;
    } else if (configTextIs(value, "index")) {
        config->pattern = simPatternIndex;
    } else {
        return "the pattern is picture or index";
    }
    return nullptr;
}

// These texts repeat the minimum and maximum of the table entries that use them, and delayReason
// repeats simLongestDelayMs, so a changed limit needs its text changed too.
const char *const signedReason = "expected a whole number from -2147483648 to 2147483647";
const char *const unsignedReason = "expected a whole number from 0 to 4294967295";
const char *const delayReason = "expected milliseconds, a whole number from 0 to 3600000";

// One key of QCAM_SIM: a whole number from minimum to maximum that store puts in place (refused with
// reason), or a value of its own form that read takes (null when taken, else why it is refused).
struct SimKey {
    const char *name;
    long long minimum;
    long long maximum;
    const char *reason;
    void (*store)(SimConfig *config, long long number);
    const char *(*read)(SimConfig *config, ConfigText value);
};

// In the order the refusal of an unknown key lists them.
const SimKey simKeys[] = {
    {"cameras", 0, UINT32_MAX, unsignedReason,
     [](SimConfig *c, long long n) { c->cameraCount = static_cast<uint32_t>(n); }, nullptr},
    {"cameraids", 0, 0, nullptr, nullptr, [](SimConfig *c, ConfigText v) { return readPerCamera(c->cameraIds, v); }},
    {"uniqueids", 0, 0, nullptr, nullptr, [](SimConfig *c, ConfigText v) { return readPerCamera(c->uniqueIds, v); }},
    {"inuse", 0, 0, nullptr, nullptr, readInUse},
    {"width", INT32_MIN, INT32_MAX, signedReason, [](SimConfig *c, long long n) { c->width = static_cast<int32_t>(n); },
     nullptr},
    {"height", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) { c->height = static_cast<int32_t>(n); }, nullptr},
    {"bits", 0, UINT16_MAX, "expected a whole number from 0 to 65535",
     [](SimConfig *c, long long n) { c->bits = static_cast<uint16_t>(n); }, nullptr},
    {"pattern", 0, 0, nullptr, nullptr, readPattern},
    {"imagesize", 0, UINT32_MAX, unsignedReason,
     [](SimConfig *c, long long n) { c->imageSize = static_cast<uint32_t>(n); }, nullptr},
    {"format", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) { c->format = static_cast<int32_t>(n); }, nullptr},
    {"bayerpattern", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) { c->bayerPattern = static_cast<int32_t>(n); }, nullptr},
    {"errorcode", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) { c->errorCode = static_cast<int32_t>(n); }, nullptr},
    {"returnsize", 0, UINT32_MAX, unsignedReason,
     [](SimConfig *c, long long n) {
         c->returnSizeSet = true;
         c->returnSize = static_cast<uint32_t>(n);
     },
     nullptr},
    {"returnwidth", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) {
         c->returnWidthSet = true;
         c->returnWidth = static_cast<int32_t>(n);
     },
     nullptr},
    {"returnheight", INT32_MIN, INT32_MAX, signedReason,
     [](SimConfig *c, long long n) {
         c->returnHeightSet = true;
         c->returnHeight = static_cast<int32_t>(n);
     },
     nullptr},
    {"openms", 0, simLongestDelayMs, delayReason,
     [](SimConfig *c, long long n) { c->delayMs[simOpen] = static_cast<uint32_t>(n); }, nullptr},
    {"grabms", 0, simLongestDelayMs, delayReason,
     [](SimConfig *c, long long n) { c->delayMs[simGrab] = static_cast<uint32_t>(n); }, nullptr},
    {"closems", 0, simLongestDelayMs, delayReason,
     [](SimConfig *c, long long n) { c->delayMs[simClose] = static_cast<uint32_t>(n); }, nullptr},
    {"exhaustheap", 0, 1, "expected 0 or 1", [](SimConfig *c, long long n) { c->exhaustHeap = n == 1; }, nullptr},
    {"tornbytes", 0, UINT32_MAX, unsignedReason,
     [](SimConfig *c, long long n) { c->tornBytes = static_cast<uint32_t>(n); }, nullptr},
    {"drop", 0, 0, nullptr, nullptr, readDrops},
    {"fail", 0, 0, nullptr, nullptr, readFailures},
};
const int simKeyCount = static_cast<int>(sizeof simKeys / sizeof simKeys[0]);
static_assert(sizeof simKeys / sizeof simKeys[0] <= configMaxKeys, "the reader tells at most 32 keys apart");

int findSimKey(ConfigText key) {
    for (int k = 0; k < simKeyCount; ++k) {
        if (configTextIs(key, simKeys[k].name)) {
            return k;
        }
    }
    return -1;
}

const char *takeSimSetting(void *target, int key, ConfigText value) {
    SimConfig *config = static_cast<SimConfig *>(target);
    const SimKey &simKey = simKeys[key];
    if (simKey.read != nullptr) {
        return simKey.read(config, value);
    }
    long long number;
    if (!configWholeNumber(value, simKey.minimum, simKey.maximum, &number)) {
        return simKey.reason;
    }
    simKey.store(config, number);
    return nullptr;
}

const ConfigKeys simConfigKeys = {
    findSimKey,
    0,  // every key once
    "unknown key; the keys are cameras, cameraids, uniqueids, inuse, width, height, bits, pattern, imagesize, format, "
    "bayerpattern, errorcode, returnsize, returnwidth, returnheight, openms, grabms, closems, exhaustheap, tornbytes, "
    "drop, fail",
    takeSimSetting,
};

bool given(uint32_t givenKeys, const char *name) {
    int key = findSimKey(ConfigText{name, strlen(name)});
    return key >= 0 && (givenKeys & (1u << key)) != 0;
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
    uint32_t givenKeys = 0;
    if (!readDriverConfig(text, simConfigKeys, config, &givenKeys, errorText, errorSize)) {
        return false;
    }
    // The format follows the depth unless given, wherever in the text the depth came.
    if (!given(givenKeys, "format")) {
        config->format = config->bits > 8 ? simFormatMono16 : simFormatMono8;
    }
    if (!given(givenKeys, "imagesize")) {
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
