// Which identifier each end of the call carries: by its end or step, whatever its text says.
#include "grab_errors.h"

#include "mex.h"

namespace {

const char *const unlistedFailure = "tavik_grab:failed";

const char *identifierOf(RunEnd end) {
    const RunEndRow *row = runEndRow(end);
    return row != nullptr && row->identifier != nullptr ? row->identifier : unlistedFailure;
}

}  // namespace

const char *grabStepIdentifier(GrabStep step) {
    return identifierOf(runEndOfStep(step));
}

void raiseRunEnd(RunEnd end, const char *message) {
    if (message == nullptr) {
        const RunEndRow *row = runEndRow(end);
        message = row != nullptr && row->text != nullptr ? row->text : "";
    }
    // The host formats the text as printf does: a message is an argument, never the format.
    mexErrMsgIdAndTxt(identifierOf(end), "%s", message);
}

void raiseStepFailure(GrabStep step, const char *message) {
    raiseRunEnd(runEndOfStep(step), message);
}

void raiseMatrixFailure(const char *message) {
    raiseRunEnd(runEndMatrixFailed, message);
}
