// What the stand-in host records of a plug-in call, and how a test or the host program makes one.
#ifndef TAVIK_MEXHOST_STAND_IN_HOST_H
#define TAVIK_MEXHOST_STAND_IN_HOST_H

#include <stdint.h>

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MexGateway)(int, mxArray *[], int, const mxArray *[]);

// The host's events in order: 'P' printed, 'E' error raised, 'C' mxCalloc, 'M' matrix created,
// 'G' mxGetPr, 'F' mxFree of a live block, 'X' mxFree of anything else. A call starts a fresh record.
enum { standInMaxEvents = 64, standInMaxText = 4096 };

struct StandInRecord {
    char events[standInMaxEvents + 1];
    int eventCount;
    char printed[standInMaxText];   // everything mexPrintf printed, cut at the buffer's end
    char errorText[standInMaxText]; // the text given to mexErrMsgTxt
    int raisedError;
    int allocations;                // mxCalloc blocks handed out
    int releases;                   // mxFree calls on live blocks
    int invalidReleases;            // mxFree calls on anything else
    int liveBlocks;                 // allocations not yet released
    size_t lastCallocCount;
};

// Calls the gateway with the given slots and no inputs beyond those given; true when it returned
// normally, false when it raised the host's error (which ends it at once, as MATLAB does).
STAND_IN_MEX_API int standInCallGateway(MexGateway gateway, int outputCount, mxArray *outputs[], int inputCount,
                                         const mxArray *inputs[]);
STAND_IN_MX_API const struct StandInRecord *standInLastCall(void);

// What the host knows of a matrix it made; the caller owns the matrix until standInDestroyMatrix.
STAND_IN_MX_API int standInMatrixClass(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixRows(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixColumns(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixBytes(const mxArray *matrix);
STAND_IN_MX_API const unsigned char *standInMatrixData(const mxArray *matrix);
STAND_IN_MX_API void standInDestroyMatrix(mxArray *matrix);

// Makes the next mxCreateNumericMatrix or mxCalloc yield nothing, as a host out of memory might.
STAND_IN_MX_API void standInRefuseNextMatrix(void);
STAND_IN_MX_API void standInRefuseNextCalloc(void);

// For the host's own two halves: the record being written, and adding to it.
STAND_IN_MX_API struct StandInRecord *standInRecordInProgress(void);
STAND_IN_MX_API void standInAddEvent(char event);
STAND_IN_MX_API void standInAppendText(char *text, const char *piece);

// Matrices larger than this many bytes are refused (yield nothing), as a host short of memory would.
STAND_IN_MX_API void standInLimitMatrixBytes(size_t limit);

#ifdef __cplusplus
}
#endif

#endif
