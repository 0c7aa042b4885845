// The run-time lookup of host functions that older releases lack. Importing one would stop the
// whole plug-in from loading in such a release ("The specified procedure could not be found"), so
// nothing here names one in a way the linker turns into an import.
#include "optional_host_functions.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

typedef mxArray *(*CreateMatrixFunction)(mwSize, mwSize, mxClassID, mxComplexity);

#if defined(_WIN32)

// The plug-in imports from libmx.dll, so the host has loaded it before the plug-in runs.
CreateMatrixFunction findUninitMatrixFunction() {
    HMODULE matrixLibrary = GetModuleHandleA("libmx.dll");
    if (matrixLibrary == nullptr) {
        return nullptr;
    }
    FARPROC found = GetProcAddress(matrixLibrary, "mxCreateUninitNumericMatrix");
    return reinterpret_cast<CreateMatrixFunction>(reinterpret_cast<void (*)()>(found));
}

#else

}  // namespace

// A weak reference: the loader binds it where the host (or a library the plug-in needs) defines the
// function, and leaves it null where none does, instead of refusing to load the plug-in.
extern "C" mxArray *mxCreateUninitNumericMatrix(mwSize, mwSize, mxClassID, mxComplexity) __attribute__((weak));

namespace {

CreateMatrixFunction findUninitMatrixFunction() {
    return &mxCreateUninitNumericMatrix;
}

#endif

// Looked up at the first call and remembered until the plug-in is unloaded, which unloads this too.
bool lookedUp = false;
CreateMatrixFunction createUninit = nullptr;

}  // namespace

mxArray *createMatrixToFill(mwSize rows, mwSize columns, mxClassID classId, bool *hostZeroed) {
    if (!lookedUp) {
        createUninit = findUninitMatrixFunction();
        lookedUp = true;
    }
    if (createUninit != nullptr) {
        *hostZeroed = false;
        return createUninit(rows, columns, classId, mxREAL);
    }
    *hostZeroed = true;
    return mxCreateNumericMatrix(rows, columns, classId, mxREAL);
}
