// The listed cameras as a struct array of doubles, in the list's order and its entry's field names.
#include "camera_list.h"

#include "grab_errors.h"

namespace {

// Builds the array in a local and fills it element by element; the caller's slot is written only
// after the last field is set, so a failed allocation leaves it untouched.
const char *fieldNames[] = {"cameraId", "cameraType", "uniqueId", "isOpen"};
enum { fieldCount = sizeof fieldNames / sizeof fieldNames[0] };

}  // namespace

void outputCameraList(const GrabOutcome *outcome, mxArray **outputSlot) {
    // With no cameras listed this is a 1-by-0 array that still carries the field names, and the
    // loop is skipped.
    mxArray *list = mxCreateStructMatrix(1, outcome->listedCount, fieldCount, fieldNames);
    if (list == nullptr) {
        raiseMatrixFailure("tavik_grab: Failed to create the camera list.\n");
        return;
    }
    for (uint32_t k = 0; k < outcome->listedCount; ++k) {
        const CameraListEntry &entry = outcome->cameras[k];
        // Keep the order of fieldNames: only the index pairs value and name, and the assert below
        // catches a differing count, not a swap.
        const double values[] = {static_cast<double>(entry.cameraId), static_cast<double>(entry.cameraType),
                                 static_cast<double>(entry.uniqueId), static_cast<double>(entry.isOpen)};
        static_assert(sizeof values / sizeof values[0] == fieldCount, "a value for every field");
        for (int field = 0; field < fieldCount; ++field) {
            mxArray *value = mxCreateDoubleScalar(values[field]);
            if (value == nullptr) {
                raiseMatrixFailure("tavik_grab: Failed to create the camera list.\n");
                return;
            }
            mxSetFieldByNumber(list, k, field, value);
        }
    }
    *outputSlot = list;
}
