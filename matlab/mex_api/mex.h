// The host's MEX interface as we declare it: what the stand-in host provides, the Windows plug-in and the stand-in MATLAB tree compile against.
#ifndef TAVIK_MEXHOST_MEX_H
#define TAVIK_MEXHOST_MEX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

typedef struct StandInMatrix mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxSTRUCT_CLASS = 2,
    mxLOGICAL_CLASS = 3,
    mxCHAR_CLASS = 4,
    mxDOUBLE_CLASS = 6,
    mxINT8_CLASS = 8,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// On Windows the matrix operations live in libmx.dll and the plug-in operations in libmex.dll.
#if defined(_WIN32)
#  define STAND_IN_IMPORT __declspec(dllimport)
#  define STAND_IN_EXPORT __declspec(dllexport)
#else
#  define STAND_IN_IMPORT
#  define STAND_IN_EXPORT __attribute__((visibility("default")))
#endif
#ifdef STAND_IN_MX_BUILDING
#  define STAND_IN_MX_API STAND_IN_EXPORT
#else
#  define STAND_IN_MX_API STAND_IN_IMPORT
#endif
#ifdef STAND_IN_MEX_BUILDING
#  define STAND_IN_MEX_API STAND_IN_EXPORT
#else
#  define STAND_IN_MEX_API STAND_IN_IMPORT
#endif

// A 64-bit host built for large array dimensions exports the functions whose arguments grew with
// them under a "_730" name, and its headers rename the calls to match, so that one source serves
// both widths; the 32-bit hosts export the plain names. STAND_IN_PLAIN_NAMES builds a host that,
// like Octave, exports only the plain names on every width.
#if (defined(_WIN64) || defined(__LP64__)) && !defined(STAND_IN_PLAIN_NAMES)
#  define mxCreateNumericMatrix mxCreateNumericMatrix_730
#  define mxCreateStructMatrix mxCreateStructMatrix_730
#  define mxSetFieldByNumber mxSetFieldByNumber_730
#  define mxCreateNumericArray mxCreateNumericArray_730
#  define mxGetString mxGetString_730
#  define mxGetFieldByNumber mxGetFieldByNumber_730
#endif

#ifdef __cplusplus
extern "C" {
#endif

STAND_IN_MEX_API int mexPrintf(const char *format, ...);
STAND_IN_MEX_API void mexErrMsgTxt(const char *message);
// Formats like printf; identifier is "component:mnemonic".
#if defined(__GNUC__)
STAND_IN_MEX_API void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
#else
STAND_IN_MEX_API void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...);
#endif
STAND_IN_MEX_API int mexAtExit(void (*atExit)(void));
STAND_IN_MX_API void *mxCalloc(size_t count, size_t elementSize);
STAND_IN_MX_API void *mxMalloc(size_t byteCount);
STAND_IN_MX_API mxArray *mxCreateNumericMatrix(mwSize rows, mwSize columns, mxClassID classId, mxComplexity flag);
STAND_IN_MX_API mxArray *mxCreateNumericArray(mwSize dimensionCount, const mwSize *dimensions, mxClassID classId,
                                              mxComplexity flag);
// Not in every host (MATLAB has them from R2015a): STAND_IN_WITHOUT_UNINIT_MATRIX builds one without them.
STAND_IN_MX_API mxArray *mxCreateUninitNumericMatrix(mwSize rows, mwSize columns, mxClassID classId,
                                                     mxComplexity flag);
STAND_IN_MX_API mxArray *mxCreateUninitNumericArray(mwSize dimensionCount, const mwSize *dimensions, mxClassID classId,
                                                    mxComplexity flag);
STAND_IN_MX_API double *mxGetPr(const mxArray *matrix);
// What the plug-in reads of its inputs.
STAND_IN_MX_API bool mxIsChar(const mxArray *matrix);
STAND_IN_MX_API bool mxIsNumeric(const mxArray *matrix);
STAND_IN_MX_API bool mxIsLogical(const mxArray *matrix);
STAND_IN_MX_API bool mxIsComplex(const mxArray *matrix);
STAND_IN_MX_API size_t mxGetNumberOfElements(const mxArray *matrix);
STAND_IN_MX_API size_t mxGetM(const mxArray *matrix);  // the rows
STAND_IN_MX_API double mxGetScalar(const mxArray *matrix);
// The class of any matrix, and the first element of a numeric one where its bytes lie (null when it
// has none), so that an int64 or uint64 is read exactly, not through a double.
STAND_IN_MX_API mxClassID mxGetClassID(const mxArray *matrix);
STAND_IN_MX_API void *mxGetData(const mxArray *matrix);
// The characters of a char array and a terminating zero, at most length bytes in all; 1 when it is
// no char array or does not fit, 0 otherwise.
STAND_IN_MX_API int mxGetString(const mxArray *matrix, char *text, mwSize length);
// A struct's fields: how many, the name of field fieldNumber (from 0), and its value in element index
// (null when the element has none or either number is out of range). They allocate nothing.
STAND_IN_MX_API bool mxIsStruct(const mxArray *matrix);
STAND_IN_MX_API int mxGetNumberOfFields(const mxArray *matrix);
STAND_IN_MX_API const char *mxGetFieldNameByNumber(const mxArray *matrix, int fieldNumber);
STAND_IN_MX_API mxArray *mxGetFieldByNumber(const mxArray *matrix, mwIndex index, int fieldNumber);
STAND_IN_MX_API void mxDestroyArray(mxArray *matrix);
STAND_IN_MX_API mxArray *mxCreateDoubleScalar(double value);
// A 1-by-N char array of the text's N characters (0-by-0 for an empty text, as MATLAB makes it).
STAND_IN_MX_API mxArray *mxCreateString(const char *text);
STAND_IN_MX_API mxArray *mxCreateStructMatrix(mwSize rows, mwSize columns, int fieldCount, const char **fieldNames);
// The value becomes the struct's: it is no longer the call's to free, and goes with the struct.
STAND_IN_MX_API void mxSetFieldByNumber(mxArray *structMatrix, mwIndex index, int fieldNumber, mxArray *value);
STAND_IN_MX_API void mxFree(void *block);

void mexFunction(int outputCount, mxArray *outputs[], int inputCount, const mxArray *inputs[]);

#ifdef __cplusplus
}
#endif

#endif
