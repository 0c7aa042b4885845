// What the gateway suites share in the stand-in host: a fresh plug-in, its output slots, the host's calls.
#ifndef TAVIK_TESTS_GATEWAY_FIXTURE_H
#define TAVIK_TESTS_GATEWAY_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "counting_pixel_memory.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

// The host's events without the prints, which tests compare as text.
inline std::string hostCalls() {
    std::string calls;
    for (const char *event = standInLastCall()->events; *event; ++event) {
        if (*event != 'P') {
            calls += *event;
        }
    }
    return calls;
}

// Each test starts with a plug-in that remembers nothing and a driver of one free camera, already
// loaded (the path a long session takes); the output slots hold a sentinel until a call writes them.
class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override { freshPlugin(); }
    void TearDown() override { destroyOutputs(); }
    // Also for a test that makes several calls as if each were the first.
    void freshPlugin() {
        resetScriptedDriver();
        driverScript.loadStatus = 7;
        standInUnloadPlugin();
        countPixelMemory();
    }
    void destroyOutputs() {
        for (mxArray *&output : outputs) {
            standInDestroyMatrix(output == untouched ? nullptr : output);
            output = untouched;
        }
    }
    const StandInRecord &record() { return *standInLastCall(); }

    mxArray *const untouched = reinterpret_cast<mxArray *>(&sentinel);
    int sentinel = 0;
    mxArray *outputs[3] = {untouched, untouched, untouched};  // a session's 'Peek' and 'GetData' give three
};

#endif
