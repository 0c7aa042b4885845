// mexhost PLUGIN: loads a plug-in, calls its gateway once with no inputs in the stand-in host, and
// prints what it printed, then its error or its first output (class, shape, checksum of the bytes),
// then how many buffers it allocated and released.
#include <stdio.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "stand_in_host.h"

namespace {

// The gateway's export name: "_mexFunction" in a 32-bit Windows plug-in, "mexFunction" elsewhere.
MexGateway findGateway(const char *path) {
#ifdef _WIN32
    HMODULE plugin = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (plugin == nullptr) {
        fprintf(stderr, "mexhost: cannot load %s (error %lu)\n", path, GetLastError());
        return nullptr;
    }
    FARPROC found = GetProcAddress(plugin, "_mexFunction");
    if (found == nullptr) {
        found = GetProcAddress(plugin, "mexFunction");
    }
    return reinterpret_cast<MexGateway>(reinterpret_cast<void (*)()>(found));
#else
    void *plugin = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        fprintf(stderr, "mexhost: cannot load %s: %s\n", path, dlerror());
        return nullptr;
    }
    return reinterpret_cast<MexGateway>(dlsym(plugin, "mexFunction"));
#endif
}

uint32_t checksum(const unsigned char *bytes, size_t count) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t k = 0; k < count; ++k) {
        hash = (hash ^ bytes[k]) * 16777619u;
    }
    return hash;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: mexhost PLUGIN\n");
        return 2;
    }
    MexGateway gateway = findGateway(argv[1]);
    if (gateway == nullptr) {
        fprintf(stderr, "mexhost: %s has no gateway mexFunction\n", argv[1]);
        return 2;
    }
    mxArray *outputs[1] = {nullptr};
    int returned = standInCallGateway(gateway, 1, outputs, 0, nullptr);
    const StandInRecord *record = standInLastCall();

    fputs(record->printed, stdout);
    if (!returned) {
        printf("error: %s", record->errorText);
    } else if (outputs[0] != nullptr) {
        printf("output: class %d, %lu x %lu, %lu bytes, checksum %08x\n", standInMatrixClass(outputs[0]),
               static_cast<unsigned long>(standInMatrixRows(outputs[0])),
               static_cast<unsigned long>(standInMatrixColumns(outputs[0])),
               static_cast<unsigned long>(standInMatrixBytes(outputs[0])),
               checksum(standInMatrixData(outputs[0]), standInMatrixBytes(outputs[0])));
        standInDestroyMatrix(outputs[0]);
    } else {
        printf("output: none\n");
    }
    printf("buffers: %d allocated, %d released, %d stray releases\n", record->allocations, record->releases,
           record->invalidReleases);
    bool released = record->liveBlocks == 0 && record->invalidReleases == 0;
    return released ? 0 : 3;
}
