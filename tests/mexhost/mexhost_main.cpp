// mexhost [--run-out-of-memory] [--twice] [--two-outputs] [--matrix-kinds] [--frames=N] PLUGIN: loads a
// plug-in, calls its gateway in the stand-in host with no inputs, or with 'Frames', N (twice with
// --twice; twice with --run-out-of-memory, the host running out of memory at the first call's first
// allocation; asking for two outputs with --two-outputs), and prints for each call what it printed,
// then its error with its identifier or its outputs (a matrix's class, shape and checksum of the
// bytes, a struct's fields), then what it did with the host's memory (with --matrix-kinds also how
// many numeric matrices it had made uninitialised and how many zeroed); then unloads it as a host does.
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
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

// A struct's fields as "name value" pairs, each value a double scalar or a uint64 one ("name 7u64"),
// or "name ?" for anything else.
void printStruct(const mxArray *output) {
    printf("output: struct");
    for (int k = 0; k < standInStructFieldCount(output); ++k) {
        const mxArray *value = standInStructField(output, k);
        if (value != nullptr && standInMatrixClass(value) == mxDOUBLE_CLASS && standInMatrixBytes(value) == 8) {
            printf(" %s %.17g", standInStructFieldName(output, k), standInScalarValue(value));
        } else if (value != nullptr && standInMatrixClass(value) == mxUINT64_CLASS && standInMatrixBytes(value) == 8) {
            uint64_t number = 0;
            memcpy(&number, standInMatrixData(value), sizeof number);
            printf(" %s %lluu64", standInStructFieldName(output, k), static_cast<unsigned long long>(number));
        } else {
            printf(" %s ?", standInStructFieldName(output, k));
        }
    }
    printf("\n");
}

void printOutput(const mxArray *output) {
    if (output == nullptr) {
        printf("output: none\n");
    } else if (standInMatrixClass(output) == mxSTRUCT_CLASS) {
        printStruct(output);
    } else {
        char pages[32] = "";
        if (standInMatrixPages(output) > 1) {
            snprintf(pages, sizeof pages, " x %lu", static_cast<unsigned long>(standInMatrixPages(output)));
        }
        printf("output: class %d, %lu x %lu%s, %lu bytes, checksum %08x\n", standInMatrixClass(output),
               static_cast<unsigned long>(standInMatrixRows(output)),
               static_cast<unsigned long>(standInMatrixColumns(output)), pages,
               static_cast<unsigned long>(standInMatrixBytes(output)),
               checksum(standInMatrixData(output), standInMatrixBytes(output)));
    }
}

// One call: what it printed, then its error or its outputs, then the host's memory after it.
bool callAndReport(MexGateway gateway, int outputCount, bool reportMatrixKinds, double frames) {
    mxArray *outputs[2] = {nullptr, nullptr};
    mxArray *inputs[2] = {standInCreateString("Frames"), standInCreateDouble(frames)};
    int returned = standInCallGateway(gateway, outputCount, outputs, frames > 0 ? 2 : 0,
                                      const_cast<const mxArray **>(inputs));
    standInDestroyMatrix(inputs[0]);
    standInDestroyMatrix(inputs[1]);
    const StandInRecord *record = standInLastCall();

    fputs(record->printed, stdout);
    if (!returned) {
        printf("error: %s", record->errorText);
        if (record->errorIdentifier[0] != '\0') {
            printf("identifier: %s\n", record->errorIdentifier);
        }
    } else {
        for (int k = 0; k < outputCount; ++k) {
            printOutput(outputs[k]);
            standInDestroyMatrix(outputs[k]);
        }
    }
    printf("host memory: %d blocks allocated, %d released, %d stray releases, %d left, %d stray matrices\n",
           record->allocations, record->releases, record->invalidReleases, record->liveBlocks, record->strayMatrices);
    if (reportMatrixKinds) {
        int uninitialised = 0;
        int zeroed = 0;
        for (int k = 0; k < record->eventCount; ++k) {
            uninitialised += record->events[k] == 'N';
            zeroed += record->events[k] == 'M';
        }
        printf("numeric matrices: %d uninitialised, %d zeroed\n", uninitialised, zeroed);
    }
    return record->liveBlocks == 0 && record->invalidReleases == 0 && record->strayMatrices == 0 &&
           record->invalidFieldSets == 0;
}

}  // namespace

int main(int argc, char **argv) {
    bool runOutFirst = false;
    bool twice = false;
    bool reportMatrixKinds = false;
    int outputCount = 1;
    double frames = 0;
    int argument = 1;
    for (; argument < argc - 1; ++argument) {
        if (strcmp(argv[argument], "--run-out-of-memory") == 0) {
            runOutFirst = true;
        } else if (strcmp(argv[argument], "--twice") == 0) {
            twice = true;
        } else if (strcmp(argv[argument], "--two-outputs") == 0) {
            outputCount = 2;
        } else if (strcmp(argv[argument], "--matrix-kinds") == 0) {
            reportMatrixKinds = true;
        } else if (strncmp(argv[argument], "--frames=", 9) == 0) {
            frames = atof(argv[argument] + 9);
        } else {
            break;
        }
    }
    if (argument != argc - 1) {
        fprintf(stderr, "usage: mexhost [--run-out-of-memory] [--twice] [--two-outputs] [--matrix-kinds] [--frames=N] PLUGIN\n");
        return 2;
    }
    const char *path = argv[argument];
    MexGateway gateway = findGateway(path);
    if (gateway == nullptr) {
        fprintf(stderr, "mexhost: %s has no gateway mexFunction\n", path);
        return 2;
    }
    bool clean = true;
    if (runOutFirst) {
        // The host runs out of memory at the first call's first allocation; the second call follows.
        standInRunOutAfter(0);
    }
    if (runOutFirst || twice) {
        clean = callAndReport(gateway, outputCount, reportMatrixKinds, frames);
        printf("--\n");
    }
    clean = callAndReport(gateway, outputCount, reportMatrixKinds, frames) && clean;
    printf("unload: %s\n", standInUnloadPlugin() ? "exit function ran" : "no exit function");
    return clean ? 0 : 3;
}
