/* The stand-in MATLAB tree's matrix.h: the matrix library's declarations are in its mex.h. */
#include "mex.h"
