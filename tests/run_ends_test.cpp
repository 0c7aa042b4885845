// The table of every way a run ends: a row for each end, names and identifiers apart, the exit statuses documented.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "grab_sequence.h"

namespace {

// Holds the table of run ends against itself, against the documented exit statuses and against the
// outcomes of a grab sequence. A row's position is the value of its RunEnd, and the lookups by
// end, by step and by outcome must all agree with that. runEndCount is the shared answer for "no
// such end". A new end needs both a row in the table and an entry in the documented statuses,
// since both are counted against runEndCount.
TEST(RunEnds, EveryEndHasItsRowAndNoNameOrIdentifierTwice) {
    size_t rowCount = 0;
    const RunEndRow *rows = runEndRows(&rowCount);
    ASSERT_EQ(rowCount, static_cast<size_t>(runEndCount));
    std::set<std::string> names, identifiers;
    for (size_t k = 0; k < rowCount; ++k) {
        const RunEndRow &row = rows[k];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.end, static_cast<RunEnd>(k));
        // Compares addresses: the lookup must return the table's own row, not an equal one
        // elsewhere.
        EXPECT_EQ(runEndRow(row.end), &row);
        // insert().second is false when the name is already in the set, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(row.name).second);
        // An end may have no identifier, and several without one are not duplicates of each other.
        if (row.identifier != nullptr) {
            EXPECT_TRUE(identifiers.insert(row.identifier).second);
            // rfind from position 0 can match only at the very start, so 0 means that the text
            // begins with the prefix.
            EXPECT_EQ(std::string(row.identifier).rfind("tavik_grab:", 0), 0u);
        }
        if (row.text != nullptr) {
            EXPECT_EQ(std::string(row.text).rfind("tavik_grab: ", 0), 0u);
        }
        // Python raises for an end with a step; the step's end is the step's own.
        if (row.pythonStep != nullptr) {
            EXPECT_NE(row.exception, nullptr);
        }
        if (row.step != grabStepNone) {
            EXPECT_EQ(runEndOfStep(row.step), row.end);
            EXPECT_STREQ(row.pythonStep, row.name);
            EXPECT_STREQ(grabFailureMessage(row.step), row.text);
        }
    }
    EXPECT_EQ(runEndRow(runEndCount), nullptr);
    EXPECT_EQ(runEndOfStep(grabStepNone), runEndCount);
    EXPECT_EQ(runEndOfStep(grabStepCount), runEndCount);
    // The other direction of the check above: every step, not just those that some row names, must
    // lead to a row that names it back.
    for (int step = grabStepLoad; step < grabStepCount; ++step) {
        EXPECT_EQ(runEndRow(runEndOfStep(static_cast<GrabStep>(step)))->step, step);
    }
}

// As README.md's table of exit statuses says; python3 -m tavik_grab goes by the Python exception, so
// two ends that raise the same one must have the same status.
TEST(RunEnds, ExitStatusesAsDocumented) {
    // Written out by hand so that a status changed in the table alone fails here. exitNone marks
    // the ends without an exit status.
    const std::map<RunEnd, int> documented = {
        {runEndFramesHandedBack, 0}, {runEndListed, 0},           {runEndAnswered, 0},
        {runEndLoadFailed, 1},       {runEndListFailed, 1},       {runEndOpenFailed, 1},
        {runEndInfoFailed, 1},       {runEndAllocationFailed, 1}, {runEndSettingsFailed, 1},
        {runEndSettingsNotSupported, 1}, {runEndForked, 1},
        {runEndNoCamera, 2},         {runEndCameraInUse, 2},      {runEndNoSuchCamera, 2},
        {runEndBadArgument, 2},      {runEndEmptyFrame, 2},
        {runEndGrabOrCloseFailed, 3}, {runEndReportNotWritten, 4},
        {runEndSaveFailed, 5},       {runEndFileExists, 5},       {runEndInterrupted, 130},
        {runEndMatrixFailed, exitNone},
        {runEndSessionOpened, 0},    {runEndFeatureFailed, 1},    {runEndFeatureNotSupported, 1},
        {runEndStreamFailed, 3},     {runEndTimedOut, 3},
        {runEndBadSession, exitNone}, {runEndStreamRunning, exitNone}, {runEndNotStreaming, exitNone},
    };
    // A map keeps one entry a key, so an end listed twice or left out makes the size fall short.
    EXPECT_EQ(documented.size(), static_cast<size_t>(runEndCount));
    std::map<std::string, int> statusOfException;
    for (const auto &[end, status] : documented) {
        const RunEndRow *row = runEndRow(end);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(runEndExitStatus(end), status) << row->name;
        if (row->exception != nullptr) {
            // emplace leaves an existing entry alone, so known->second is the status of the first
            // end seen with this exception. Were two ends to raise the same one with statuses 1
            // and 2, the second would fail here.
            auto [known, added] = statusOfException.emplace(row->exception, status);
            EXPECT_EQ(known->second, status) << row->exception;
        }
    }
    EXPECT_EQ(runEndExitStatus(runEndCount), exitNone);
}

TEST(RunEnds, EachEndOfTheSequenceIsAnEndOfTheTable) {
    const std::pair<GrabEnd, RunEnd> cases[] = {
        {grabNoCamera, runEndNoCamera},         {grabCameraInUse, runEndCameraInUse},
        {grabFrameHandedBack, runEndFramesHandedBack}, {grabNoSuchCamera, runEndNoSuchCamera},
        {grabListed, runEndListed},             {grabSettingsNotSupported, runEndSettingsNotSupported},
        {grabCameraOpened, runEndSessionOpened}, {grabSessionBusy, runEndStreamRunning},
    };
    GrabOutcome outcome{};
    for (const auto &[sequenceEnd, end] : cases) {
        outcome.end = sequenceEnd;
        EXPECT_EQ(runEndOfOutcome(&outcome), end) << runEndRow(end)->name;
    }
    // For a failure the end says too little: the row is found through failedStep, so both fields
    // have to be set.
    outcome.end = grabEndedByFailure;
    outcome.failedStep = grabStepInfo;
    EXPECT_EQ(runEndOfOutcome(&outcome), runEndInfoFailed);
    outcome.failedStep = grabStepNone;  // a failure that names no step has no row, whatever reads it
    EXPECT_EQ(runEndOfOutcome(&outcome), runEndCount);
}

}  // namespace
