// The fuzzer-played driver's input and its log of one grab.
#ifndef TAVIK_TESTS_FUZZ_FUZZ_DRIVER_H
#define TAVIK_TESTS_FUZZ_FUZZ_DRIVER_H

#include "fuzz_input.h"
#include "qcam_driver.h"

enum FuzzStep { fuzzLoad, fuzzList, fuzzOpen, fuzzInfo, fuzzGrab, fuzzClose, fuzzStepCount };

struct FuzzDriverLog {
    int calls[fuzzStepCount];
    QCam_Handle handle;
    uint32_t imageSize;
    bool cameraOpen;
};

extern FuzzInput *fuzzInput;
extern FuzzDriverLog fuzzLog;

#endif
