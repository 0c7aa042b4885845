// What the stand-in host records of a plug-in call, and how a test or the host program makes one.
#ifndef TAVIK_MEXHOST_STAND_IN_HOST_H
#define TAVIK_MEXHOST_STAND_IN_HOST_H

#include <stdint.h>

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*MexGateway)(int, mxArray *[], int, const mxArray *[]);

// The host's events in order: 'P' printed, 'E' error raised by the plug-in, 'O' the host ran out of
// memory and ended the call, 'C' mxCalloc, 'A' mxMalloc, 'M' zeroed matrix created, 'N' uninitialised
// matrix created, 'S' struct created, 'V' double scalar (value) created, 'W' char array (words) created, 'T' a value set into a
// struct's field, 'G' mxGetPr, 'D' mxDestroyArray, 'F' mxFree of a live block, 'X' mxFree of
// anything else, 'U' the plug-in's exit function run at its unload.
// A call starts a fresh record; an unload adds to the last one.
enum { standInMaxEvents = 128, standInMaxText = 8192, standInMaxIdentifier = 128 };

struct StandInRecord {
    char events[standInMaxEvents + 1];
    int eventCount;
    char printed[standInMaxText];   // everything mexPrintf printed, cut at the buffer's end
    char errorText[standInMaxText]; // the text of the error that ended the call
    char errorIdentifier[standInMaxIdentifier]; // its identifier; empty for mexErrMsgTxt and the host's own
    int raisedError;                // the plug-in raised its error
    int ranOutOfMemory;             // the host ended the call, as a real host does when it cannot allocate
    int allocations;                // mxCalloc and mxMalloc blocks handed out
    int allocationRequests;         // every allocation asked of the host: blocks, matrices, structs, scalars, texts
    int releases;                   // mxFree calls on live blocks
    int invalidReleases;            // mxFree calls on anything else
    int liveBlocks;                 // blocks the plug-in had not released when the call ended
    int strayMatrices;              // matrices made in a call that the plug-in ended, and neither
                                    // returned, set into a struct, nor destroyed by it
    int invalidFieldSets;           // values set into no struct, past its fields, or not the call's own to give
};

// Calls the gateway with the given slots and no inputs beyond those given; true when it returned
// normally, false when the plug-in's error or the host's own out-of-memory error ended it at once
// (no unwinding, as MATLAB may do). Like a real host, it then frees what the call left: its blocks,
// the matrices it did not return (a struct with the values set into it), and on an error every
// matrix it made, with the output slots put back as they were.
STAND_IN_MEX_API int standInCallGateway(MexGateway gateway, int outputCount, mxArray *outputs[], int inputCount,
                                         const mxArray *inputs[]);
STAND_IN_MX_API const struct StandInRecord *standInLastCall(void);

// Unloads the plug-in as the host does (clear, or the host's exit): runs the function it gave
// mexAtExit, if any. True when one ran.
STAND_IN_MEX_API int standInUnloadPlugin(void);

// What the host knows of a matrix it made; the caller owns the matrix until standInDestroyMatrix.
STAND_IN_MX_API int standInMatrixClass(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixRows(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixColumns(const mxArray *matrix);
STAND_IN_MX_API size_t standInMatrixPages(const mxArray *matrix);  // the third dimension; 1 for a matrix
STAND_IN_MX_API size_t standInMatrixBytes(const mxArray *matrix);
STAND_IN_MX_API const unsigned char *standInMatrixData(const mxArray *matrix);
// A struct's fields in the order it was made with, and the value of field fieldNumber of its first
// element (or of element index, counted from 0; null when none was set); a double scalar's value.
STAND_IN_MX_API int standInStructFieldCount(const mxArray *structMatrix);
STAND_IN_MX_API const char *standInStructFieldName(const mxArray *structMatrix, int fieldNumber);
STAND_IN_MX_API const mxArray *standInStructField(const mxArray *structMatrix, int fieldNumber);
STAND_IN_MX_API const mxArray *standInStructElementField(const mxArray *structMatrix, size_t index, int fieldNumber);
STAND_IN_MX_API double standInScalarValue(const mxArray *matrix);
STAND_IN_MX_API void standInDestroyMatrix(mxArray *matrix);

// Inputs for a call, made outside it and owned by the caller until standInDestroyMatrix: a 1-by-N
// char array, a rows-by-columns one from its characters column by column (NULs included), a double
// scalar, a logical scalar.
STAND_IN_MX_API mxArray *standInCreateString(const char *text);
STAND_IN_MX_API mxArray *standInCreateCharMatrix(size_t rows, size_t columns, const char *columnMajor);
STAND_IN_MX_API mxArray *standInCreateDouble(double value);
STAND_IN_MX_API mxArray *standInCreateLogical(int value);
// Any class and shape (rows-by-columns-by-pages), for the fuzzer: the elements' bytes are copied from
// data, as many as the class's element size times the element count; a struct, cell or other class
// without numeric elements holds none. Text is one byte a character, NULs and several rows included.
STAND_IN_MX_API mxArray *standInCreateArray(mxClassID classId, size_t rows, size_t columns, size_t pages,
                                            const void *data);
// The bytes standInCreateArray copies for such an array; SIZE_MAX when they cannot be counted.
STAND_IN_MX_API size_t standInArrayBytes(mxClassID classId, size_t rows, size_t columns, size_t pages);

// The host runs out of memory after this many more allocations (matrices, structs, scalars, mxCalloc, mxMalloc, and
// the text of each mexPrintf): at the next one it ends the call, as Octave and MATLAB do, instead of answering.
// Negative: never.
STAND_IN_MX_API void standInRunOutAfter(int allocations);

// Called with every event as it happens, so that a test can check what the driver is doing then.
STAND_IN_MX_API void standInObserveEvents(void (*observer)(char event));

// Whether an uninitialised matrix is filled with a pattern (the default, so that a test sees bytes
// the plug-in leaves unwritten) or left as the C heap gives it, as a real host does (for benchmarks).
STAND_IN_MX_API void standInFillUninitialised(int fill);

// Matrices larger than this many bytes are more than the host can allocate: asking for one ends the call.
STAND_IN_MX_API void standInLimitMatrixBytes(size_t limit);

#ifdef __cplusplus
}
#endif

#endif
