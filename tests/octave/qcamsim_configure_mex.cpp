// qcamsim_configure(SETTINGS): changes the loaded simulated driver's settings from Octave, so that
// one long session can make every path of the plug-in happen without unloading anything.
#include "mex.h"

#include "qcam_sim_control.h"

void mexFunction(int, mxArray *[], int inputCount, const mxArray *inputs[]) {
    if (inputCount != 1 || !mxIsChar(inputs[0])) {
        mexErrMsgTxt("qcamsim_configure: give the settings as one string\n");
    }
    char *settings = mxArrayToString(inputs[0]);
    QCam_Err status = QCamSim_Configure(settings);
    mxFree(settings);
    if (status != 0) {
        mexErrMsgTxt("qcamsim_configure: the simulated driver refused the settings (not loaded, or malformed)\n");
    }
}
