// Which identifier each failure that ends the call carries: the one table of them.
#include "grab_errors.h"

#include <string.h>

#include "mex.h"

namespace {

struct GrabError {
    const char *message;
    const char *identifier;
};

// The grab sequence hands its failures over as their messages alone, so the message is the key.
const GrabError grabErrors[] = {
    {"tavik_grab: Failed to load camera driver.\n", "tavik_grab:loadFailed"},
    {"tavik_grab: Failed to list available cameras.\n", "tavik_grab:listFailed"},
    {"tavik_grab: Failed to open camera.\n", "tavik_grab:openFailed"},
    {"tavik_grab: Failed to get camera info.\n", "tavik_grab:infoFailed"},
    {"tavik_grab: Failed to allocate frame buffer.\n", "tavik_grab:allocationFailed"},
    {"tavik_grab: Failed to create the frame matrix.\n", "tavik_grab:matrixFailed"},
    {"tavik_grab: Failed to create the frame information.\n", "tavik_grab:matrixFailed"},
};

// A failure the table does not know still gets an identifier of ours, so that scripts never see none.
const char *const unlistedFailure = "tavik_grab:failed";

}  // namespace

void raiseGrabError(const char *message) {
    const char *identifier = unlistedFailure;
    for (const GrabError &error : grabErrors) {
        if (strcmp(error.message, message) == 0) {
            identifier = error.identifier;
            break;
        }
    }
    // The host formats the text as printf does: a message is an argument, never the format.
    mexErrMsgIdAndTxt(identifier, "%s", message);
}
