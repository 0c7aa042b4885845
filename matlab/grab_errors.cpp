// Which identifier each failure that ends the call carries: by its step, whatever its text says.
#include "grab_errors.h"

#include "mex.h"

namespace {

const char *const unlistedFailure = "tavik_grab:failed";

// The host formats the text as printf does: a message is an argument, never the format.
void raise(const char *identifier, const char *message) {
    mexErrMsgIdAndTxt(identifier, "%s", message);
}

}  // namespace

const char *grabStepIdentifier(GrabStep step) {
    const GrabFailure *failure = grabFailureOf(step);
    return failure != nullptr ? failure->identifier : unlistedFailure;
}

void raiseStepFailure(GrabStep step, const char *message) {
    raise(grabStepIdentifier(step), message);
}

void raiseMatrixFailure(const char *message) {
    raise("tavik_grab:matrixFailed", message);
}

void raiseBadArgument(const char *message) {
    raise("tavik_grab:badArgument", message);
}

void raiseNoSuchCamera(const char *message) {
    raise("tavik_grab:noSuchCamera", message);
}

void raiseNoCamera(void) {
    raise("tavik_grab:noCamera", "tavik_grab: No camera found.\n");
}

void raiseCameraInUse(void) {
    raise("tavik_grab:cameraInUse", "tavik_grab: The camera is in use by another program.\n");
}
