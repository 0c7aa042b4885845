// The table of the grab's failing steps: name, message, the plug-in's identifier, Python's exception.
#include "grab_failures.h"

namespace {

// Keeps the wording of each failing step in one constant table, searched by step or handed out
// whole. The rows live as long as the program, so callers may keep the pointers and must not free
// them.
const GrabFailure failures[] = {
    {grabStepLoad, "load", "tavik_grab: Failed to load camera driver.\n", "tavik_grab:loadFailed", "LoadError"},
    {grabStepList, "list", "tavik_grab: Failed to list available cameras.\n", "tavik_grab:listFailed", "ListError"},
    {grabStepOpen, "open", "tavik_grab: Failed to open camera.\n", "tavik_grab:openFailed", "OpenError"},
    {grabStepInfo, "info", "tavik_grab: Failed to get camera info.\n", "tavik_grab:infoFailed", "InfoError"},
    {grabStepAllocation, "allocation", "tavik_grab: Failed to allocate frame buffer.\n",
     "tavik_grab:allocationFailed", "AllocationError"},
};
const size_t failureCount = sizeof failures / sizeof failures[0];
// Steps run from 0 to 5, so grabStepCount is 6 and five rows are due; a step added without its row
// stops the build.
static_assert(failureCount == grabStepCount - 1, "one row for every step but grabStepNone");

}  // namespace

const GrabFailure *grabFailureOf(GrabStep step) {
    // Matches the step field instead of indexing, so a value without a row falls through to null.
    for (size_t row = 0; row < failureCount; ++row) {
        if (failures[row].step == step) {
            return &failures[row];
        }
    }
    return nullptr;
}

const GrabFailure *grabFailureRows(size_t *rowCount) {
    *rowCount = failureCount;
    return failures;
}

const char *grabFailureMessage(GrabStep step) {
    const GrabFailure *failure = grabFailureOf(step);
    return failure != nullptr ? failure->message : nullptr;
}
