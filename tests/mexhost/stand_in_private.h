// The stand-in host's own, shared by its two halves (libmx and libmex) and by no test: the record
// being written, and how a call is begun, ended and finished.
#ifndef TAVIK_MEXHOST_STAND_IN_PRIVATE_H
#define TAVIK_MEXHOST_STAND_IN_PRIVATE_H

#include "stand_in_host.h"

#ifdef __cplusplus
extern "C" {
#endif

// The record of the call in progress; an event added to it (and shown to the observer); a text
// appended to one of its texts, cut at standInMaxText.
STAND_IN_MX_API struct StandInRecord *standInRecordInProgress(void);
STAND_IN_MX_API void standInAddEvent(char event);
STAND_IN_MX_API void standInAppendText(char *text, const char *piece);

// libmex's way of ending the call (a longjmp to standInCallGateway), set for the length of a call.
STAND_IN_MX_API void standInSetCallEnder(void (*endCall)(void));
// Every allocation the host is asked for, mexPrintf's text included, passes here first: counted, and
// the call ended when standInRunOutAfter says the host is out of memory now.
STAND_IN_MX_API void standInAskForMemory(size_t bytes);
// Ends the call with the host's out-of-memory error, as a real host does when it cannot allocate.
STAND_IN_MX_API void standInEndCallOutOfMemory(size_t bytes);

// A fresh record; and at the call's end, what the call left freed, as a real host frees it.
STAND_IN_MX_API void standInBeginCall(void);
STAND_IN_MX_API void standInFinishCall(int returned, int outputCount, mxArray *outputs[]);

#ifdef __cplusplus
}
#endif

#endif
