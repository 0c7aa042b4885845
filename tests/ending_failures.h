// The failures that end the grab, one row per step, shared by the tests of the sequence, the
// gateway and the fault table: what the driver answers, the step's text, its identifier in the
// plug-in, and the driver's calls up to the end.
#ifndef TAVIK_TESTS_ENDING_FAILURES_H
#define TAVIK_TESTS_ENDING_FAILURES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grab_sequence.h"
#include "scripted_driver.h"

struct EndingFailure {
    const char *name;
    GrabStep step;
    QCam_Err DriverScript::*status;  // null for the allocation: the buffer is refused instead
    const char *message;
    const char *identifier;
    std::vector<std::string> calls;
};

// Written out here rather than taken from the core, so that a reworded text is caught.
inline const std::vector<EndingFailure> endingFailures = {
    {"load", grabStepLoad, &DriverScript::loadStatus, "tavik_grab: Failed to load camera driver.\n",
     "tavik_grab:loadFailed", {"load"}},
    {"list", grabStepList, &DriverScript::listStatus, "tavik_grab: Failed to list available cameras.\n",
     "tavik_grab:listFailed", {"load", "list"}},
    {"open", grabStepOpen, &DriverScript::openStatus, "tavik_grab: Failed to open camera.\n",
     "tavik_grab:openFailed", {"load", "list", "open"}},
    {"info", grabStepInfo, &DriverScript::infoStatus, "tavik_grab: Failed to get camera info.\n",
     "tavik_grab:infoFailed", {"load", "list", "open", "info", "close"}},
    {"allocation", grabStepAllocation, nullptr, "tavik_grab: Failed to allocate frame buffer.\n",
     "tavik_grab:allocationFailed", {"load", "list", "open", "info", "close"}},
};

inline std::string endingFailureName(const testing::TestParamInfo<EndingFailure> &info) {
    return info.param.name;
}

inline void PrintTo(const EndingFailure &failure, std::ostream *out) {
    *out << failure.name;
}

#endif
