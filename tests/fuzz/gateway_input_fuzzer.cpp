// libFuzzer harness: the plug-in's gateway handed arbitrary inputs through the stand-in host (any
// number of arguments of any class, shape and content, text with NULs and several rows included),
// several calls in one loaded plug-in, against the scripted driver with a camera list the input
// chooses. Every call must end with each camera it opened closed once and no pixel buffer kept; the
// sanitizers catch the rest. Nothing is asked of the answer itself: only that it comes without harm.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "call_state.h"
#include "counting_pixel_memory.h"
#include "fuzz_cameras.h"
#include "fuzz_input.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "invariant violated: %s\n", what);
        abort();
    }
}

// A driver that loads or answers that it is loaded already, and the cameras the input chooses.
void scriptCameras(FuzzInput *input) {
    resetScriptedDriver();
    driverScript.loadStatus = input->byte() < 128 ? 0 : 7;
    scriptFuzzCameras(input);
}

// Mostly 0 to 3; sometimes any size at all, which then holds no element (see makeArgument).
size_t extent(FuzzInput *input) {
    uint8_t selector = input->byte();
    if (selector < 240) {
        return selector % 4;
    }
    return (static_cast<size_t>(input->word()) << 16) ^ input->word();
}

const char *const knownTexts[] = {"Camera", "UniqueId", "Frames", "List", "Layout", "Quiet", "image", "matrix"};

// One argument: often a name or text the plug-in knows, in any case and perhaps cut or with a NUL
// inside; often a scalar of any class; else an array of any class and shape with the input's bytes.
mxArray *makeArgument(FuzzInput *input) {
    uint8_t kind = input->byte();
    if (kind < 96) {
        std::vector<char> text;
        const char *known = knownTexts[input->byte() % (sizeof knownTexts / sizeof knownTexts[0])];
        for (const char *c = known; *c != '\0'; ++c) {
            uint8_t edit = input->byte();
            char character = edit < 160 ? *c : edit < 200 ? static_cast<char>(*c ^ 0x20) : edit < 220 ? '\0'
                                                                                                       : static_cast<char>(edit);
            text.push_back(character);
        }
        // One row, or the text laid out over rows (a char matrix).
        size_t rows = input->byte() < 224 ? 1 : 2;
        size_t columns = text.size() / rows;
        return standInCreateArray(mxCHAR_CLASS, rows, columns, 1, text.data());
    }
    // Every class number our mex.h can hold (0 to 15: cell, struct, void, single among them); the
    // function handle and object classes lie beyond its enumeration.
    mxClassID classId = static_cast<mxClassID>(input->byte() % 16);
    size_t rows = 1, columns = 1, pages = 1;
    if (kind >= 176) {
        rows = extent(input);
        columns = extent(input);
        pages = extent(input);
    }
    size_t bytes = standInArrayBytes(classId, rows, columns, pages);
    if (bytes > 256) {
        pages = 0;  // a shape too large to fill: the same extents with no element
        bytes = 0;
    }
    std::vector<uint8_t> data(bytes > 0 ? bytes : 1);
    if (kind < 176 && bytes >= 8 && input->byte() < 128) {
        // A small whole number of the class, which the plug-in's readers accept more often.
        uint8_t byte = input->byte();
        if (classId == mxDOUBLE_CLASS) {
            double small = static_cast<int8_t>(byte);
            memcpy(data.data(), &small, sizeof small);
        } else {
            data[0] = byte;
        }
    } else {
        for (size_t k = 0; k < bytes; ++k) {
            data[k] = input->byte();
        }
    }
    return standInCreateArray(classId, rows, columns, pages, data.data());
}

void fuzzOneCall(FuzzInput *input) {
    scriptCameras(input);
    countPixelMemory();
    pixelMemoryCount.refuseAbove = 1u << 16;  // a series of more frames than that is refused, not made
    uint8_t host = input->byte();
    standInRunOutAfter(host < 232 ? -1 : host % 8);
    int outputCount = input->byte() % 4;
    int inputCount = input->byte() % 8;
    std::vector<mxArray *> inputs;
    for (int k = 0; k < inputCount; ++k) {
        inputs.push_back(makeArgument(input));
    }
    mxArray *outputs[3] = {nullptr, nullptr, nullptr};
    bool returned = standInCallGateway(mexFunction, outputCount, outputs, inputCount,
                                       const_cast<const mxArray **>(inputs.data())) != 0;
    standInRunOutAfter(-1);
    const StandInRecord &record = *standInLastCall();

    check(scriptedCallsOf("open") <= 1, "a camera opened twice in one call");
    check(scriptedCallsOf("close") == scriptedCallsOf("open"), "the opens and closes differ");
    check(!driverRecord.cameraOpen, "the camera was left open");
    check(record.allocations == 0 && record.invalidReleases == 0, "host memory used for the pixels");
    check(record.strayMatrices == 0 && record.invalidFieldSets == 0, "a matrix made and lost, or set amiss");
    check(!returned || pixelMemoryCount.live == 0, "a call that returned kept its pixel buffer");
    releaseStrandedPixelBuffer();
    check(pixelMemoryCount.live == 0 && pixelMemoryCount.strayReleases == 0, "a pixel buffer kept or freed amiss");
    for (mxArray *output : outputs) {
        standInDestroyMatrix(output);
    }
    for (mxArray *argument : inputs) {
        standInDestroyMatrix(argument);
    }
}

}  // namespace

// A C heap that answers null for a block above 64 MiB, as one that has no more does, instead of the
// sanitizer ending the run: a 'Frames' of two billion asks the plug-in's own heap for that much.
extern "C" const char *__asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    standInLimitMatrixBytes(1u << 20);
    standInFillUninitialised(0);
    return 0;
}

// Up to four calls in a freshly loaded plug-in: a call may find what an earlier one left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input{data, size, 0};
    standInUnloadPlugin();
    int calls = 1 + input.byte() % 4;
    for (int k = 0; k < calls; ++k) {
        fuzzOneCall(&input);
    }
    return 0;
}
