// A camera's features as the host's values: one feature's value ('Get'), the list ('Features').
#ifndef TAVIK_MATLAB_SESSION_FEATURES_H
#define TAVIK_MATLAB_SESSION_FEATURES_H

#include "camera_session.h"
#include "mex.h"

// 'Get', NAME: the value as a number where the driver's text is one (a double; int64 or uint64 for
// a whole number a double cannot hold), 1 or 0 for true or false, else the text (an enumeration's
// entry). Into outputSlot; a refused name raises the core's end with the driver's reason.
void outputFeatureValue(CameraSession *session, const char *name, mxArray **outputSlot);

// 'Features': a 1-by-N struct array in the driver's order: name, type ('Integer', 'Float',
// 'Boolean', 'Enumeration', 'String', 'Command'), access ('RW', 'RO', 'WO', 'NA'), range ([minimum
// maximum], or [] where the driver gives none) and unit ('' where it gives none).
void outputFeatureList(CameraSession *session, mxArray **outputSlot);

// First in every call and at the unload: the list's block that a call the host ended left.
void releaseFeatureList(void);

#endif
