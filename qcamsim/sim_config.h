// The simulated camera's settings and the parser of the QCAM_SIM environment variable.
#ifndef TAVIK_QCAMSIM_SIM_CONFIG_H
#define TAVIK_QCAMSIM_SIM_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "qcam_driver.h"

// The picture is the orientation test image; "index" makes byte k of the frame hold k mod 256,
// so that a test can tell where every byte went.
enum SimPattern { simPatternPicture, simPatternIndex };

// The six operations, then the stream's four (TavikDriver_StreamStart, StreamQueue, StreamTake, StreamStop).
enum SimOperation {
    simLoad,
    simList,
    simOpen,
    simInfo,
    simGrab,
    simClose,
    simStart,
    simQueue,
    simTake,
    simStop,
    simOperationCount
};

// The operations' names, as fail=op:... and QCamSim_CallCount take them.
extern const char *const simOperationNames[simOperationCount];

enum {
    simUniqueIdBase = 170000,       // uniqueId of list position 0 unless set; position k has base + k
    simLongestDelayMs = 3600000,
    simDropRangeCapacity = 8
};

struct SimConfig {
    uint32_t cameraCount;            // what the listing reports; only the list's capacity is written
    bool inUse[qcamListCapacity];    // listed as open by another program
    int32_t cameraIds[qcamListCapacity];  // per list position; position k is k + 1 unless set
    int32_t uniqueIds[qcamListCapacity];
    int32_t width;
    int32_t height;
    uint16_t bits;
    SimPattern pattern;
    uint32_t imageSize;              // the answer to information key 10
    int32_t format;                  // written into the frame record by a grab, like the two below
    int32_t bayerPattern;
    int32_t errorCode;
    // A faulty driver's record: after a grab, write these instead of the true buffer size and
    // geometry (the pixels are still drawn at width x height).
    bool returnSizeSet;
    uint32_t returnSize;
    bool returnWidthSet;
    int32_t returnWidth;
    bool returnHeightSet;
    int32_t returnHeight;
    // A grab first takes every block the C heap still gives and holds them until the camera is
    // closed, as a driver that runs the heap out during the grab would.
    bool exhaustHeap;
    // A grab told to fail first writes this many leading bytes of the frame (each 255, at most the
    // frame and the buffer) and the record's geometry, as a driver that lost packets does; 0: none.
    uint32_t tornBytes;
    bool failSet[simOperationCount]; // answer failStatus for that operation instead of working
    QCam_Err failStatus[simOperationCount];
    uint32_t failTimes[simOperationCount];  // only the first failTimes calls fail; 0: every call
    uint32_t failAfter[simOperationCount];  // calls that work before the failing ones begin
    uint32_t delayMs[simOperationCount];    // every call of open, grab and close takes this long
    // A stream's frames lost on the way: those whose ids are in a range, and every dropEvery-th (0: none).
    uint32_t dropRangeCount;
    uint64_t dropFirst[simDropRangeCapacity];
    uint64_t dropLast[simDropRangeCapacity];
    uint64_t dropEvery;
};

// Room for the longest reason, the list of keys, with some of the setting it refuses.
enum { simConfigErrorSize = 320 };

// Fills config from text (null or empty: the defaults). False, with a one-line reason in error,
// when a setting is malformed; config is then unusable.
bool parseSimConfig(const char *text, SimConfig *config, char *error, size_t errorSize);

#endif
