// mexhost [--run-out-of-memory] PLUGIN: loads a plug-in, calls its gateway with no inputs in the
// stand-in host (twice with the option, the host running out of memory at the first call's first
// allocation),
// and prints for each call what it printed, then its error or its first output (class, shape,
// checksum of the bytes), then what it did with the host's memory; then unloads it as a host does.
#include <stdio.h>
#include <stdint.h>
#include <string.h>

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

// One call: what it printed, then its error or its first output, then the host's memory after it.
bool callAndReport(MexGateway gateway) {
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
    printf("host memory: %d blocks allocated, %d released, %d stray releases, %d left, %d stray matrices\n",
           record->allocations, record->releases, record->invalidReleases, record->liveBlocks, record->strayMatrices);
    return record->liveBlocks == 0 && record->invalidReleases == 0 && record->strayMatrices == 0;
}

}  // namespace

int main(int argc, char **argv) {
    bool runOutFirst = argc == 3 && strcmp(argv[1], "--run-out-of-memory") == 0;
    if (argc != 2 && !runOutFirst) {
        fprintf(stderr, "usage: mexhost [--run-out-of-memory] PLUGIN\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    MexGateway gateway = findGateway(path);
    if (gateway == nullptr) {
        fprintf(stderr, "mexhost: %s has no gateway mexFunction\n", path);
        return 2;
    }
    bool clean = true;
    if (runOutFirst) {
        // The host runs out of memory at the first call's first allocation; the second call follows.
        standInRunOutAfter(0);
        clean = callAndReport(gateway);
        printf("--\n");
    }
    clean = callAndReport(gateway) && clean;
    printf("unload: %s\n", standInUnloadPlugin() ? "exit function ran" : "no exit function");
    return clean ? 0 : 3;
}
