// libFuzzer harness: the fuzzer plays the driver through the whole plug-in call (grab sequence and
// matrix output) in the stand-in host, and decides whether the host runs out of memory. The
// sanitizers catch any read past the pixel buffer, write past the matrix or read past the ten list
// entries; the checks below catch the rest.
#include <stdio.h>
#include <stdlib.h>

#include "counting_pixel_memory.h"
#include "fuzz_driver.h"
#include "call_state.h"
#include "stand_in_host.h"

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "invariant violated: %s\n", what);
        abort();
    }
}

// Any host call while the camera is open, printing included, could end the call and leave it locked.
bool hostCalledWhileOpen;
void watchTheCamera(char) {
    hostCalledWhileOpen = hostCalledWhileOpen || fuzzLog.cameraOpen;
}

// One call of the plug-in with the driver and the host played from the input, and what must hold after it.
void fuzzOneCall(FuzzInput *input) {
    fuzzLog = FuzzDriverLog{};
    countPixelMemory();
    // Mostly a host with memory to spare; sometimes one that runs out at one of its first allocations.
    uint8_t host = input->byte();
    standInRunOutAfter(host < 224 ? -1 : (host - 224) % 4);
    pixelMemoryCount.refuseNext = host == 223;
    mxArray *outputs[1] = {nullptr};

    hostCalledWhileOpen = false;
    standInObserveEvents(watchTheCamera);
    bool returned = standInCallGateway(mexFunction, 1, outputs, 0, nullptr) != 0;
    standInObserveEvents(nullptr);
    standInRunOutAfter(-1);
    const StandInRecord &record = *standInLastCall();

    check(!fuzzLog.cameraOpen, "the camera was left open");
    check(!hostCalledWhileOpen, "a host call while the camera was open");
    check(fuzzLog.calls[fuzzOpen] == 0 || fuzzLog.calls[fuzzClose] <= 1, "the camera was closed twice");
    check(pixelMemoryCount.allocations <= fuzzLog.calls[fuzzGrab], "a pixel buffer without a grab");
    // Without a pixel buffer of its own, the grab wrote into the matrix prepared before the load.
    bool prepared = record.events[0] == 'N';
    check(fuzzLog.calls[fuzzGrab] == pixelMemoryCount.allocations || prepared, "a grab without a buffer");
    check(!returned || pixelMemoryCount.live == 0, "a call that returned kept its pixel buffer");
    check(record.allocations == 0 && record.invalidReleases == 0, "host memory used for the pixels");
    check(record.strayMatrices == 0, "a matrix made and neither returned nor destroyed");
    if (outputs[0] != nullptr) {
        check(returned && fuzzLog.calls[fuzzGrab] == 1, "a matrix without a grab");
    }
    // What the next call or the unload does: afterwards nothing at all is held.
    releaseStrandedPixelBuffer();
    check(pixelMemoryCount.live == 0 && pixelMemoryCount.releases == pixelMemoryCount.allocations,
          "a pixel buffer outlived the next call");
    check(pixelMemoryCount.strayReleases == 0, "a release of something never allocated");
    standInDestroyMatrix(outputs[0]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Larger matrices are more than the host has: it ends the call, as a real one does. The pattern
    // in uninitialised matrices is for tests that read them; here it would only slow every run.
    standInLimitMatrixBytes(1u << 20);
    standInFillUninitialised(0);
    return 0;
}

// Two calls in a freshly loaded plug-in: the second may find the first frame's geometry remembered.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input{data, size, 0};
    fuzzInput = &input;
    standInUnloadPlugin();
    fuzzOneCall(&input);
    fuzzOneCall(&input);
    return 0;
}
