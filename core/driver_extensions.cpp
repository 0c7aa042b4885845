// Finds the optional driver functions, and the driver's file, in the library that provides QCam_LoadDriver.
#include "driver_extensions.h"

#include <string.h>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
// The module that holds QCam_LoadDriver: through the import, the address is the driver's own.
HMODULE driverModule(void) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&QCam_LoadDriver), &module)) {
        return nullptr;
    }
    return module;
}

void *findSymbol(const char *name) {
    HMODULE module = driverModule();
    return module != nullptr ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}
#else
// Looked up in the driver's own library, not the process' global scope: a host loads the plug-in, and
// the driver with it, locally, and another library in the process may export the same names.
void *findSymbol(const char *name) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&QCam_LoadDriver), &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    void *library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        // The driver linked into the program itself (the tests' scripted driver).
        return dlsym(RTLD_DEFAULT, name);
    }
    void *symbol = dlsym(library, name);
    dlclose(library);  // only the reference NOLOAD took: the driver itself stays loaded
    return symbol;
}
#endif

template <typename Function>
Function lookUp(const char *name) {
    Function function = nullptr;
    void *symbol = findSymbol(name);
    static_assert(sizeof function == sizeof symbol, "a function pointer fits a data pointer");
    memcpy(&function, &symbol, sizeof function);
    return function;
}

}  // namespace

const DriverExtensions *findDriverExtensions(void) {
    static bool found = false;
    static DriverExtensions extensions = {};
    if (!found) {
        extensions.applySettings = lookUp<TavikDriverApplySettings>(TAVIK_DRIVER_APPLY_SETTINGS_NAME);
        extensions.driverName = lookUp<TavikDriverName>(TAVIK_DRIVER_NAME_NAME);
        extensions.streamStart = lookUp<TavikDriverStreamStart>(TAVIK_DRIVER_STREAM_START_NAME);
        extensions.streamQueue = lookUp<TavikDriverStreamQueue>(TAVIK_DRIVER_STREAM_QUEUE_NAME);
        extensions.streamTake = lookUp<TavikDriverStreamTake>(TAVIK_DRIVER_STREAM_TAKE_NAME);
        extensions.streamStop = lookUp<TavikDriverStreamStop>(TAVIK_DRIVER_STREAM_STOP_NAME);
        extensions.getFeature = lookUp<TavikDriverGetFeature>(TAVIK_DRIVER_GET_FEATURE_NAME);
        extensions.listFeatures = lookUp<TavikDriverListFeatures>(TAVIK_DRIVER_LIST_FEATURES_NAME);
        extensions.executeFeature = lookUp<TavikDriverExecuteFeature>(TAVIK_DRIVER_EXECUTE_FEATURE_NAME);
        // A driver with part of the stream is taken for one without: the grab never runs half a stream.
        if (extensions.streamStart == nullptr || extensions.streamQueue == nullptr ||
            extensions.streamTake == nullptr || extensions.streamStop == nullptr) {
            extensions.streamStart = nullptr;
            extensions.streamQueue = nullptr;
            extensions.streamTake = nullptr;
            extensions.streamStop = nullptr;
        }
        found = true;
    }
    return &extensions;
}

bool driverLibraryPath(char *path, size_t size) {
    if (size == 0) {
        return false;
    }
    path[0] = '\0';
#ifdef _WIN32
    HMODULE module = driverModule();
    if (module == nullptr || size > UINT32_MAX) {
        return false;
    }
    DWORD length = GetModuleFileNameA(module, path, static_cast<DWORD>(size));
    if (length == 0 || length >= size) {
        path[0] = '\0';
        return false;
    }
    return true;
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&QCam_LoadDriver), &info) == 0 || info.dli_fname == nullptr) {
        return false;
    }
    size_t length = strlen(info.dli_fname);
    if (length >= size) {
        return false;
    }
    memcpy(path, info.dli_fname, length + 1);
    return true;
#endif
}
