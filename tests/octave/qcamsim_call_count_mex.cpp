// qcamsim_call_count(OPERATION): how many calls of OPERATION ("open", "close", "start", "stop", ...) the
// loaded simulated driver saw, so that a test in Octave can tell that every open camera was closed. It
// locks itself in, and with it the driver, so that the counts outlive a clear that unloads the plug-in.
#include "mex.h"

#include "qcam_sim_control.h"

void mexFunction(int, mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    if (inputCount != 1 || !mxIsChar(inputs[0])) {
        mexErrMsgTxt("qcamsim_call_count: give the operation's name as one string\n");
    }
    mexLock();
    char *operation = mxArrayToString(inputs[0]);
    uint64_t count = QCamSim_CallCount(operation);
    mxFree(operation);
    outputs[0] = mxCreateDoubleScalar(static_cast<double>(count));
}
