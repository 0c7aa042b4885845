// The plug-in's answer to 'Version', and the second output of 'List': its version and the driver's.
#ifndef TAVIK_MATLAB_DRIVER_VERSION_H
#define TAVIK_MATLAB_DRIVER_VERSION_H

#include "driver_identity.h"
#include "mex.h"

// Stores in outputSlot a 1-by-1 struct of texts: version (the plug-in's), driver (the loaded driver
// library's file; '' when the system cannot say) and driverName (the driver's own name for itself; ''
// when it gives none). Only with no camera open: the host may end the call at any of these allocations.
void outputDriverVersion(const DriverIdentity *identity, mxArray **outputSlot);

#endif
