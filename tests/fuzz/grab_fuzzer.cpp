// libFuzzer harness: the fuzzer plays the driver through the whole plug-in call (grab sequence and
// matrix output) in the stand-in host. The sanitizers catch any read past the pixel buffer, write
// past the matrix or read past the ten list entries; the checks below catch the rest.
#include <stdio.h>
#include <stdlib.h>

#include "fuzz_driver.h"
#include "stand_in_host.h"

namespace {

void check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "invariant violated: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    standInLimitMatrixBytes(4u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput input{data, size, 0};
    fuzzInput = &input;
    fuzzLog = FuzzDriverLog{};
    mxArray *outputs[1] = {nullptr};

    standInCallGateway(mexFunction, 1, outputs, 0, nullptr);
    const StandInRecord &record = *standInLastCall();

    check(!fuzzLog.cameraOpen, "the camera was left open");
    check(fuzzLog.calls[fuzzOpen] == 0 || fuzzLog.calls[fuzzClose] <= 1, "the camera was closed twice");
    check(record.allocations <= 1, "more than one pixel buffer");
    check(record.releases == record.allocations && record.liveBlocks == 0, "the pixel buffer was not released");
    check(record.invalidReleases == 0, "mxFree of something never allocated");
    check(fuzzLog.calls[fuzzGrab] == record.allocations, "a grab without a buffer, or a buffer without a grab");
    if (outputs[0] != nullptr) {
        check(record.allocations == 1, "a matrix without a grab");
    }
    standInDestroyMatrix(outputs[0]);
    return 0;
}
