// The stand-in host's structs as the real hosts treat them: a value set into a field is the struct's,
// a value made for nothing or pushed out of a field is stray, a value given twice is refused, and
// what an error or the host's running out leaves is taken back without a double free.
#include <gtest/gtest.h>

#include <string>

#include "stand_in_host.h"

namespace {

const char *oneField[] = {"value"};

void structReturned(int, mxArray *outputs[], int, const mxArray *[]) {
    outputs[0] = mxCreateStructMatrix(1, 1, 1, oneField);
    mxSetFieldByNumber(outputs[0], 0, 0, mxCreateDoubleScalar(-2.5));
}
void scalarMadeForNothing(int, mxArray *outputs[], int, const mxArray *[]) {
    mxCreateDoubleScalar(1);
    outputs[0] = mxCreateStructMatrix(1, 1, 1, oneField);
}
void fieldReplaced(int, mxArray *outputs[], int, const mxArray *[]) {
    outputs[0] = mxCreateStructMatrix(1, 1, 1, oneField);
    mxSetFieldByNumber(outputs[0], 0, 0, mxCreateDoubleScalar(1));
    mxSetFieldByNumber(outputs[0], 0, 0, mxCreateDoubleScalar(2));
}
void valueGivenTwice(int, mxArray *outputs[], int, const mxArray *[]) {
    mxArray *value = mxCreateDoubleScalar(1);
    outputs[0] = mxCreateStructMatrix(1, 1, 1, oneField);
    outputs[1] = mxCreateStructMatrix(1, 1, 1, oneField);
    mxSetFieldByNumber(outputs[0], 0, 0, value);
    mxSetFieldByNumber(outputs[1], 0, 0, value);
}
void noSuchField(int, mxArray *outputs[], int, const mxArray *[]) {
    outputs[0] = mxCreateStructMatrix(1, 1, 1, oneField);
    mxSetFieldByNumber(outputs[0], 0, 1, mxCreateDoubleScalar(1));
}
void errorAfterTheStruct(int, mxArray *outputs[], int, const mxArray *[]) {
    structReturned(1, outputs, 0, nullptr);
    mexErrMsgIdAndTxt("test:after", "%s %d%%\n", "failed at", 100);
}

TEST(StandInHost, StructsOwnWhatIsSetIntoThem) {
    struct Case {
        const char *what;
        MexGateway gateway;
        bool returns;
        int strayMatrices, invalidFieldSets;
    } cases[] = {
        {"a value set into a returned struct", structReturned, true, 0, 0},
        {"a value made for nothing", scalarMadeForNothing, true, 1, 0},
        {"a value pushed out of its field", fieldReplaced, true, 1, 0},
        {"a value given to two structs", valueGivenTwice, true, 0, 1},
        {"a field the struct does not have", noSuchField, true, 1, 1},
        {"an error after the struct was filled", errorAfterTheStruct, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mxArray *outputs[2] = {nullptr, nullptr};
        EXPECT_EQ(standInCallGateway(c.gateway, 2, outputs, 0, nullptr) != 0, c.returns);
        const StandInRecord &record = *standInLastCall();
        EXPECT_EQ(record.strayMatrices, c.strayMatrices);
        EXPECT_EQ(record.invalidFieldSets, c.invalidFieldSets);
        if (!c.returns) {
            EXPECT_EQ(outputs[0], nullptr);
            EXPECT_STREQ(record.errorIdentifier, "test:after");
            EXPECT_STREQ(record.errorText, "failed at 100%\n");
        }
        standInDestroyMatrix(outputs[0]);
        standInDestroyMatrix(outputs[1]);
    }
}

TEST(StandInHost, StructReadsBackAsMade) {
    mxArray *outputs[1] = {nullptr};
    ASSERT_NE(standInCallGateway(structReturned, 1, outputs, 0, nullptr), 0);
    ASSERT_EQ(standInMatrixClass(outputs[0]), mxSTRUCT_CLASS);
    ASSERT_EQ(standInStructFieldCount(outputs[0]), 1);
    EXPECT_STREQ(standInStructFieldName(outputs[0], 0), "value");
    EXPECT_EQ(standInScalarValue(standInStructField(outputs[0], 0)), -2.5);
    EXPECT_EQ(std::string(standInLastCall()->events), "SVT");
    standInDestroyMatrix(outputs[0]);
}

// The struct and each value are allocations of their own: the host can end the call at either.
TEST(StandInHost, RunningOutAtTheStructOrItsValue) {
    for (int granted : {0, 1}) {
        SCOPED_TRACE(granted);
        mxArray *outputs[1] = {nullptr};
        standInRunOutAfter(granted);
        EXPECT_EQ(standInCallGateway(structReturned, 1, outputs, 0, nullptr), 0);
        standInRunOutAfter(-1);
        EXPECT_EQ(standInLastCall()->ranOutOfMemory, 1);
        EXPECT_STREQ(standInLastCall()->errorIdentifier, "");
        EXPECT_EQ(outputs[0], nullptr);
    }
}

// Printing asks the host for memory too (Octave formats the text into a string it allocates): the
// host can end the call there, and that text is then not printed.
TEST(StandInHost, RunningOutAtThePrinting) {
    MexGateway printing = [](int, mxArray *[], int, const mxArray *[]) {
        mexPrintf("%s", "first\n");
        mexPrintf("second %d\n", 2);
    };
    struct Case {
        int granted;
        const char *printed, *events, *errorText;
    } cases[] = {
        {0, "", "PO", "failed to allocate 7 bytes of memory\n"},
        {1, "first\n", "PPO", "failed to allocate 10 bytes of memory\n"},
        {-1, "first\nsecond 2\n", "PP", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.granted);
        mxArray *outputs[1] = {nullptr};
        standInRunOutAfter(c.granted);
        int returned = standInCallGateway(printing, 1, outputs, 0, nullptr);
        standInRunOutAfter(-1);
        const StandInRecord &record = *standInLastCall();
        EXPECT_EQ(returned != 0, c.granted < 0);
        EXPECT_EQ(record.ranOutOfMemory, c.granted < 0 ? 0 : 1);
        EXPECT_STREQ(record.printed, c.printed);
        EXPECT_STREQ(record.events, c.events);
        EXPECT_STREQ(record.errorText, c.errorText);
    }
}

}  // namespace
