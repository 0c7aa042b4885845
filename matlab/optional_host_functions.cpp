// The run-time lookup of host functions that older releases lack. Importing one would stop the
// whole plug-in from loading in such a release ("The specified procedure could not be found"), so
// nothing here names one in a way the linker turns into an import.
#include "optional_host_functions.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

typedef mxArray *(*CreateMatrixFunction)(mwSize, mwSize, mxClassID, mxComplexity);
typedef mxArray *(*CreateArrayFunction)(mwSize, const mwSize *, mxClassID, mxComplexity);

#if defined(_WIN32)

// The plug-in imports from libmx.dll, so the host has loaded it before the plug-in runs.
FARPROC findMatrixLibraryFunction(const char *name) {
    HMODULE matrixLibrary = GetModuleHandleA("libmx.dll");
    return matrixLibrary != nullptr ? GetProcAddress(matrixLibrary, name) : nullptr;
}

CreateMatrixFunction findUninitMatrixFunction() {
    FARPROC found = findMatrixLibraryFunction("mxCreateUninitNumericMatrix");
    return reinterpret_cast<CreateMatrixFunction>(reinterpret_cast<void (*)()>(found));
}

CreateArrayFunction findUninitArrayFunction() {
    FARPROC found = findMatrixLibraryFunction("mxCreateUninitNumericArray");
    return reinterpret_cast<CreateArrayFunction>(reinterpret_cast<void (*)()>(found));
}

#else

}  // namespace

// A weak reference: the loader binds it where the host (or a library the plug-in needs) defines the
// function, and leaves it null where none does, instead of refusing to load the plug-in.
extern "C" mxArray *mxCreateUninitNumericMatrix(mwSize, mwSize, mxClassID, mxComplexity) __attribute__((weak));
extern "C" mxArray *mxCreateUninitNumericArray(mwSize, const mwSize *, mxClassID, mxComplexity) __attribute__((weak));

namespace {

CreateMatrixFunction findUninitMatrixFunction() {
    return &mxCreateUninitNumericMatrix;
}

CreateArrayFunction findUninitArrayFunction() {
    return &mxCreateUninitNumericArray;
}

#endif

// Looked up at the first call and remembered until the plug-in is unloaded, which unloads this too.
bool lookedUp = false;
CreateMatrixFunction createUninit = nullptr;
CreateArrayFunction createUninitArray = nullptr;

void lookUp() {
    if (!lookedUp) {
        createUninit = findUninitMatrixFunction();
        createUninitArray = findUninitArrayFunction();
        lookedUp = true;
    }
}

}  // namespace

mxArray *createMatrixToFill(mwSize rows, mwSize columns, mxClassID classId, bool *hostZeroed) {
    lookUp();
    if (createUninit != nullptr) {
        *hostZeroed = false;
        return createUninit(rows, columns, classId, mxREAL);
    }
    *hostZeroed = true;
    return mxCreateNumericMatrix(rows, columns, classId, mxREAL);
}

mxArray *createArrayToFill(mwSize rows, mwSize columns, mwSize pages, mxClassID classId, bool *hostZeroed) {
    lookUp();
    const mwSize dimensions[3] = {rows, columns, pages};
    if (createUninitArray != nullptr) {
        *hostZeroed = false;
        return createUninitArray(3, dimensions, classId, mxREAL);
    }
    *hostZeroed = true;
    return mxCreateNumericArray(3, dimensions, classId, mxREAL);
}
