// The version struct: which plug-in and which driver, so that a simulator left on the path shows.
#include "driver_version.h"

#include "grab_errors.h"
#include "tavik_version.h"

namespace {

// Pairs each text with its field name by index and hands the struct over only when every field is
// set, so a failure leaves the caller's slot as it was.
const char *fieldNames[] = {"version", "driver", "driverName"};
enum { fieldCount = sizeof fieldNames / sizeof fieldNames[0] };

}  // namespace

void outputDriverVersion(const DriverIdentity *identity, mxArray **outputSlot) {
    const char *failure = "tavik_grab: Failed to create the version struct.\n";
    mxArray *version = mxCreateStructMatrix(1, 1, fieldCount, fieldNames);
    if (version == nullptr) {
        raiseMatrixFailure(failure);
        return;
    }
    const char *values[] = {TAVIK_VERSION_TEXT, identity->path, identity->name};
    static_assert(sizeof values / sizeof values[0] == fieldCount, "a value for every field");
    for (int field = 0; field < fieldCount; ++field) {
        // mxCreateString copies the text, so the struct does not depend on identity after the
        // return.
        mxArray *value = mxCreateString(values[field]);
        if (value == nullptr) {
            raiseMatrixFailure(failure);
            return;
        }
        // The struct owns the string from here on, so it must not be destroyed separately.
        mxSetFieldByNumber(version, 0, field, value);
    }
    *outputSlot = version;
}
