// zeroed_matrix(WIDTH, HEIGHT): the host's floor, for the benchmark only: hands back a zeroed
// WIDTH-by-HEIGHT int16 matrix and does nothing else.
#include "mex.h"

void mexFunction(int, mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    if (inputCount != 2) {
        mexErrMsgTxt("zeroed_matrix: give the width and the height\n");
    }
    outputs[0] = mxCreateNumericMatrix(static_cast<mwSize>(mxGetScalar(inputs[0])),
                                       static_cast<mwSize>(mxGetScalar(inputs[1])), mxINT16_CLASS, mxREAL);
}
