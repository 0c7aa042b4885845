// Names the camera's features nearest to a name it lacks, by edits, and writes a feature's number as a setting takes it.
#include "feature_texts.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum { longestQuoted = 60, rowCapacity = featureNameCapacity + 1 };

char folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

uint32_t smallest(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The optimal string alignment distance between name and feature, three rows at a time so that
// nothing is allocated; with anywhere, between name and the part of feature nearest to it (the
// alignment may start and end anywhere in feature).
uint32_t editsBetween(const char *name, size_t nameLength, const char *feature, size_t featureLength, bool anywhere) {
    uint32_t rows[3][rowCapacity];
    const size_t m = nameLength < featureNameCapacity ? nameLength : featureNameCapacity - 1;
    const size_t n = featureLength;
    for (size_t j = 0; j <= n; ++j) {
        rows[0][j] = anywhere ? 0 : static_cast<uint32_t>(j);
    }
    for (size_t i = 1; i <= m; ++i) {
        uint32_t *row = rows[i % 3];
        const uint32_t *above = rows[(i - 1) % 3];
        const uint32_t *twoAbove = rows[(i + 1) % 3];
        row[0] = static_cast<uint32_t>(i);
        for (size_t j = 1; j <= n; ++j) {
            const char a = folded(name[i - 1]);
            const char b = folded(feature[j - 1]);
            uint32_t best = smallest(above[j] + 1, row[j - 1] + 1);
            best = smallest(best, above[j - 1] + (a == b ? 0 : 1));
            if (i > 1 && j > 1 && a == folded(feature[j - 2]) && folded(name[i - 2]) == b) {
                best = smallest(best, twoAbove[j - 2] + 1);
            }
            row[j] = best;
        }
    }
    const uint32_t *last = rows[m % 3];
    uint32_t edits = last[n];
    for (size_t j = 0; anywhere && j < n; ++j) {
        edits = smallest(edits, last[j]);
    }
    return edits;
}

// How near feature is to name: the edits to the whole of it, or to a part of it and one more for the rest.
uint32_t editsToFeature(const char *name, size_t nameLength, const char *feature, size_t featureLength) {
    return smallest(editsBetween(name, nameLength, feature, featureLength, false),
                    editsBetween(name, nameLength, feature, featureLength, true) + 1);
}

// Of two features as many edits away, the one nearer the name's length comes first.
size_t lengthApart(size_t a, size_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

void nearestFeaturesBegin(NearestFeatures *nearest, const char *name, size_t nameLength) {
    memset(nearest, 0, sizeof *nearest);
    nearest->name = name;
    nearest->nameLength = nameLength;
}

void nearestFeaturesOffer(NearestFeatures *nearest, const char *feature) {
    const size_t length = strlen(feature);
    if (length >= featureNameCapacity) {
        return;
    }
    const uint32_t edits = editsToFeature(nearest->name, nearest->nameLength, feature, length);
    const size_t apart = lengthApart(length, nearest->nameLength);
    // After every kept one as near, so that ties stay in the order offered.
    uint32_t place = nearest->count;
    while (place > 0 && (nearest->edits[place - 1] > edits ||
                         (nearest->edits[place - 1] == edits &&
                          lengthApart(strlen(nearest->names[place - 1]), nearest->nameLength) > apart))) {
        --place;
    }
    if (place == nearestFeaturesKept) {
        return;
    }
    uint32_t last = nearest->count < nearestFeaturesKept ? nearest->count : nearestFeaturesKept - 1;
    for (uint32_t k = last; k > place; --k) {
        nearest->edits[k] = nearest->edits[k - 1];
        memcpy(nearest->names[k], nearest->names[k - 1], featureNameCapacity);
    }
    nearest->edits[place] = edits;
    memcpy(nearest->names[place], feature, length + 1);
    if (nearest->count < nearestFeaturesKept) {
        ++nearest->count;
    }
}

void nearestFeaturesRefusal(const NearestFeatures *nearest, char *message, uint32_t messageSize) {
    if (message == nullptr || messageSize == 0) {
        return;
    }
    char text[longestQuoted + 40 + nearestFeaturesKept * (featureNameCapacity + 2)];
    const int quoted = nearest->nameLength < longestQuoted ? static_cast<int>(nearest->nameLength) : longestQuoted;
    int used = snprintf(text, sizeof text, "%.*s: no such feature", quoted, nearest->name);
    for (uint32_t k = 0; k < nearest->count && nearest->edits[k] <= nearest->edits[0] + 1; ++k) {
        used += snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s%s", k == 0 ? "; nearest: " : ", ",
                         nearest->names[k]);
    }
    snprintf(message, messageSize, "%s", text);
}

bool formatFeatureNumber(double value, char *text, size_t size) {
    if (size > 0) {
        text[0] = '\0';
    }
    if (!isfinite(value) || size == 0) {
        return false;
    }
    char written[40] = "";
    if (value == floor(value) && fabs(value) < 1e15) {
        snprintf(written, sizeof written, "%.0f", value);
    } else {
        for (int digits = 1; digits <= 17; ++digits) {
            snprintf(written, sizeof written, "%.*g", digits, value);
            if (strtod(written, nullptr) == value) {
                break;
            }
        }
    }
    // The locale's decimal point, where it is not '.', is the one character of another kind.
    for (char *at = written; *at != '\0'; ++at) {
        bool kept = (*at >= '0' && *at <= '9') || *at == '-' || *at == '+' || *at == 'e';
        *at = kept ? *at : '.';
    }
    if (strlen(written) >= size) {
        return false;
    }
    memcpy(text, written, strlen(written) + 1);
    return true;
}
