// Host functions that not every host release has, found when the plug-in runs instead of imported.
#ifndef TAVIK_MATLAB_OPTIONAL_HOST_FUNCTIONS_H
#define TAVIK_MATLAB_OPTIONAL_HOST_FUNCTIONS_H

#include "mex.h"

// A rows-by-columns real numeric matrix whose bytes the caller writes itself. Made uninitialised
// where the host has mxCreateUninitNumericMatrix (MATLAB from R2015a, Octave); else zeroed, by
// mxCreateNumericMatrix, and *hostZeroed says so, so that the caller need not zero it again.
// Null, or the call ended by the host, exactly as the host function used does.
mxArray *createMatrixToFill(mwSize rows, mwSize columns, mxClassID classId, bool *hostZeroed);

#endif
