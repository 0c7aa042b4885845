// The feature calls' outputs: a value read back as the host's number or text, the list as a struct array.
#include "session_features.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "grab_errors.h"

namespace {

// The list's records, from the C heap, held until the call's struct is made.
TavikFeature *listed = nullptr;

// Most cameras have a few hundred features; the block grows to the count the driver gives.
const uint32_t firstListCapacity = 512;

// The list is freed first, because the raise does not come back to do it. For 'Get', which makes
// no list, the release has nothing to free.
void raiseFailure(const SessionFailure &failure) {
    releaseFeatureList();
    raiseRunEnd(failure.end, failure.text);
}

// Takes decimal digits after an optional minus. An empty text, a lone "-", "+5" and "1e3" are
// refused here and left to valueMatrix's later strtod.
bool isWholeNumber(const char *text) {
    const char *digit = *text == '-' ? text + 1 : text;
    if (*digit == '\0') {
        return false;
    }
    for (; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') {
            return false;
        }
    }
    return true;
}

// A whole number beyond what a double holds exactly, in the integer class that holds it.
mxArray *wideInteger(const char *text) {
    // strtoll and strtoull set errno on overflow but do not clear it on success, so an older error
    // would otherwise pass for one of theirs.
    errno = 0;
    if (*text == '-') {
        long long value = strtoll(text, nullptr, 10);
        mxArray *matrix = errno == 0 ? mxCreateNumericMatrix(1, 1, mxINT64_CLASS, mxREAL) : nullptr;
        if (matrix != nullptr) {
            int64_t whole = value;
            memcpy(mxGetData(matrix), &whole, sizeof whole);
        }
        return matrix;
    }
    unsigned long long value = strtoull(text, nullptr, 10);
    if (errno != 0) {
        return nullptr;
    }
    // The signed class is preferred while it fits: 9223372036854775807 becomes an int64,
    // 9223372036854775808 a uint64. Above 18446744073709551615 strtoull has set errno and null was
    // returned.
    mxArray *matrix = mxCreateNumericMatrix(1, 1, value <= INT64_MAX ? mxINT64_CLASS : mxUINT64_CLASS, mxREAL);
    if (matrix != nullptr) {
        if (value <= INT64_MAX) {
            int64_t whole = static_cast<int64_t>(value);
            memcpy(mxGetData(matrix), &whole, sizeof whole);
        } else {
            uint64_t whole = value;
            memcpy(mxGetData(matrix), &whole, sizeof whole);
        }
    }
    return matrix;
}

// The tries go from narrow to wide: the exact words true and false, a whole number, any other
// finite number, and last the text itself. "True" matches none of the first three and stays text.
mxArray *valueMatrix(const char *text) {
    if (strcmp(text, "true") == 0 || strcmp(text, "false") == 0) {
        return mxCreateDoubleScalar(text[0] == 't' ? 1 : 0);
    }
    if (isWholeNumber(text)) {
        // Up to 15 digits every whole number is a double's; beyond, only below 2^53.
        double number = strtod(text, nullptr);
        // The bound is strict because 2^53 is also what its neighbour rounds to:
        // "9007199254740993" parses as 9007199254740992, fails the test and keeps its last digit
        // as an int64.
        if (fabs(number) < 9007199254740992.0) {
            return mxCreateDoubleScalar(number);
        }
        // Null here also covers a number too large for 64 bits; it falls through to strtod below
        // and becomes a rounded double.
        mxArray *wide = wideInteger(text);
        if (wide != nullptr) {
            return wide;
        }
    }
    char *end = nullptr;
    double number = strtod(text, &end);
    // The whole text must be used up: "12.5" is a number, "12.5 ms" stays text. isfinite keeps
    // "inf", "nan" and an overflowing "1e999" as text.
    if (*text != '\0' && end != nullptr && *end == '\0' && isfinite(number)) {
        return mxCreateDoubleScalar(number);
    }
    return mxCreateString(text);
}

// The type number is the index, so the order of names matters; a number outside 1 to 6 gives an
// empty text.
const char *typeName(int32_t type) {
    static const char *const names[] = {"", "Integer", "Float", "Boolean", "Enumeration", "String", "Command"};
    return type >= 1 && type <= 6 ? names[type] : "";
}

const char *accessName(int32_t access) {
    const bool readable = (access & tavikFeatureReadable) != 0;
    const bool writable = (access & tavikFeatureWritable) != 0;
    return readable && writable ? "RW" : readable ? "RO" : writable ? "WO" : "NA";
}

// Terminated within its room, whatever the driver left there.
void terminateTexts(TavikFeature *feature) {
    feature->name[sizeof feature->name - 1] = '\0';
    feature->unit[sizeof feature->unit - 1] = '\0';
}

mxArray *rangeMatrix(const TavikFeature &feature) {
    // An empty 0-by-0 matrix rather than null, which outputFeatureList would take for a failed
    // creation.
    if (!feature.hasRange) {
        return mxCreateNumericMatrix(0, 0, mxDOUBLE_CLASS, mxREAL);
    }
    mxArray *range = mxCreateNumericMatrix(1, 2, mxDOUBLE_CLASS, mxREAL);
    if (range != nullptr) {
        mxGetPr(range)[0] = feature.minimum;
        mxGetPr(range)[1] = feature.maximum;
    }
    return range;
}

}  // namespace

void outputFeatureValue(CameraSession *session, const char *name, mxArray **outputSlot) {
    char value[sessionFeatureValueBytes];
    SessionFailure failure{runEndCount, 0, ""};
    if (!getCameraSessionFeature(session, name, value, sizeof value, &failure)) {
        raiseFailure(failure);
    }
    mxArray *matrix = valueMatrix(value);
    if (matrix == nullptr) {
        raiseMatrixFailure("tavik_grab: Failed to create the feature's value.\n");
    }
    *outputSlot = matrix;
}

void outputFeatureList(CameraSession *session, mxArray **outputSlot) {
    releaseFeatureList();
    uint32_t capacity = firstListCapacity;
    uint32_t count = 0;
    SessionFailure failure{runEndCount, 0, ""};
    // The core gives the full count even when the block is too small. With 700 features the first
    // pass offers 512 records and learns 700; the second offers 700 and ends the loop. A count
    // that grew in between costs another pass.
    for (;;) {
        listed = static_cast<TavikFeature *>(calloc(capacity, sizeof(TavikFeature)));
        if (listed == nullptr) {
            raiseRunEnd(runEndAllocationFailed, nullptr);
        }
        if (!listCameraSessionFeatures(session, listed, capacity, &count, &failure)) {
            raiseFailure(failure);
        }
        if (count <= capacity) {
            break;
        }
        releaseFeatureList();
        capacity = count;
    }
    const char *fields[] = {"name", "type", "access", "range", "unit"};
    mxArray *list = mxCreateStructMatrix(1, count, 5, fields);
    if (list == nullptr) {
        releaseFeatureList();
        raiseMatrixFailure("tavik_grab: Failed to create the feature list.\n");
    }
    for (uint32_t k = 0; k < count; ++k) {
        TavikFeature &feature = listed[k];
        // Comes before mxCreateString, which reads up to the terminator.
        terminateTexts(&feature);
        // In the order of fields above, since the values are set by field number.
        mxArray *values[] = {mxCreateString(feature.name), mxCreateString(typeName(feature.type)),
                             mxCreateString(accessName(feature.access)), rangeMatrix(feature),
                             mxCreateString(feature.unit)};
        for (int field = 0; field < 5; ++field) {
            if (values[field] == nullptr) {
                releaseFeatureList();
                raiseMatrixFailure("tavik_grab: Failed to create the feature list.\n");
            }
            // The struct owns the value from here on, so it is not destroyed separately.
            mxSetFieldByNumber(list, k, field, values[field]);
        }
    }
    releaseFeatureList();
    *outputSlot = list;
}

void releaseFeatureList(void) {
    free(listed);
    // Reset so that a repeated release frees null, which does nothing.
    listed = nullptr;
}
