// The request options' table and its rules, as the plug-in, the command lines and Python apply them.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "request_options.h"

namespace {

// Puts the shared option functions through tables of cases and compares each refusal word for
// word. Combinations are judged as a whole: bits() folds the options into one mask and
// checkRequestOptions answers for one front end. Command line words go one at a time through
// takeCommandLineOption into a CommandLineRequest that beginCommandLineRequest has prepared, the
// settings text gathering in a buffer the test owns. The last tests turn doubles into whole
// numbers, look up spellings and word the refusal of a single value. Each test builds its own
// state, so none depends on another having run.
uint32_t bits(std::initializer_list<RequestOption> options) {
    uint32_t given = 0;
    for (RequestOption option : options) {
        // A mask forgets order and repetition: {requestSettings, requestList} gives the same value
        // as {requestList, requestSettings}. Which option a refusal names first is therefore
        // decided by the rules, not by how a row lists them.
        given |= requestOptionBit(option);
    }
    return given;
}

// One row holds a set of options and the whole text expected back. The text must match to the last
// character: the plug-in's refusals end with a full stop, those of the command line and of Python
// do not.
struct CombinationCase {
    RequestFrontEnd frontEnd;
    uint32_t given;
    std::string refusal;  // empty: taken
};

// The first rule broken, in each front end's words; a rule of an option a front end lacks is not its.
TEST(RequestOptions, CombinationsAreRefusedInEachFrontEndsWords) {
    // Rows that break several rules at once fix which one is reported. List, camera and unique id
    // together break both the rule of one camera choice and the rule that a list opens no camera,
    // and the first must win. Likewise list with overwrite alone is told about the missing save,
    // but once save is there the list is to blame.
    const CombinationCase cases[] = {
        {frontEndPlugin, bits({requestCamera, requestUniqueId}),
         "'Camera' and 'UniqueId' each choose the camera: give one of them."},
        {frontEndCommandLine, bits({requestCamera, requestUniqueId}),
         "--camera and --unique-id each choose the camera: give one of them"},
        {frontEndPython, bits({requestCamera, requestUniqueId}),
         "camera and unique_id each choose the camera: give one of them"},
        {frontEndPlugin, bits({requestList, requestFrames}), "'List' grabs no frame: give 'Frames' without 'List'."},
        {frontEndPlugin, bits({requestList, requestLayout}), "'List' grabs no frame: give 'Layout' without 'List'."},
        {frontEndPlugin, bits({requestSettings, requestList}),
         "'List' opens no camera: give 'Settings' without 'List'."},
        {frontEndCommandLine, bits({requestList, requestUniqueId}),
         "--list opens no camera: give --unique-id without --list"},
        {frontEndCommandLine, bits({requestList, requestCamera, requestUniqueId}),
         "--camera and --unique-id each choose the camera: give one of them"},
        {frontEndCommandLine, bits({requestOverwrite}), "--overwrite goes with --save FILE"},
        {frontEndCommandLine, bits({requestList, requestOverwrite}), "--overwrite goes with --save FILE"},
        {frontEndCommandLine, bits({requestList, requestSave, requestOverwrite}),
         "--list grabs nothing to save: give --save without --list"},
        // A watch and a live view keep no frame, and a list opens no camera to watch.
        {frontEndCommandLine, bits({requestWatch, requestSave}), "--watch keeps no frame: give --save without --watch"},
        {frontEndCommandLine, bits({requestLive, requestSave, requestOverwrite}),
         "--live keeps no frame: give --save without --live"},
        {frontEndCommandLine, bits({requestList, requestLive}), "--list grabs no frame: give --live without --list"},
        {frontEndCommandLine, bits({requestWatch, requestFrames, requestSettings, requestStream, requestQuiet}), ""},
        // What each front end takes together.
        {frontEndPlugin, bits({requestList, requestQuiet}), ""},
        {frontEndCommandLine, bits({requestList, requestQuiet}), ""},
        {frontEndPlugin, bits({requestUniqueId, requestFrames, requestSettings, requestLayout, requestQuiet}), ""},
        {frontEndCommandLine, bits({requestCamera, requestFrames, requestSettings, requestSave, requestOverwrite}), ""},
        {frontEndPython, bits({requestCamera, requestFrames, requestSettings}), ""},
        // Python lists with a function of its own, and the plug-in saves nothing: not their rules.
        {frontEndPython, bits({requestList, requestFrames}), ""},
        {frontEndPlugin, bits({requestOverwrite}), ""},
    };
    for (const CombinationCase &c : cases) {
        // The room must hold the longest refusal of the table and its terminator, since a text cut
        // short could not equal its row.
        char error[200] = "";
        bool taken = checkRequestOptions(c.given, c.frontEnd, error, sizeof error);
        EXPECT_EQ(taken, c.refusal.empty()) << c.refusal;
        // The buffer is read only after a refusal, so nothing is asked of what an accepted set
        // leaves in it. Comparing the text as well as the verdict catches a set that is refused
        // for the wrong reason.
        EXPECT_EQ(std::string(taken ? "" : error), c.refusal);
    }
}

// A session's calls: 'Open' with what chooses and sets the camera, each call on a session with its
// own options alone and the session named, a grab on a session with a grab's options but the camera's.
TEST(RequestOptions, ACallOnASessionTakesItsOwnOptionsAlone) {
    // Order of the rules again: 'Close' with 'Camera' but no session is told of the missing
    // session, not of the camera. 'Stop' with 'Close', each a call of its own, is reported from
    // the side of 'Stop'. 'Open' allows both camera options singly, yet the two together still
    // meet the rule of one choice.
    const CombinationCase cases[] = {
        {frontEndPlugin, bits({requestOpen, requestUniqueId, requestSettings, requestQuiet}), ""},
        {frontEndPlugin, bits({requestOpen, requestFrames}),
         "'Open' takes 'Camera', 'UniqueId', 'Settings' and 'Quiet' alone: give 'Frames' in a call on the session "
         "it returns."},
        {frontEndPlugin, bits({requestOpen, requestSession}),
         "'Open' takes 'Camera', 'UniqueId', 'Settings' and 'Quiet' alone: give 'Session' in a call on the session "
         "it returns."},
        {frontEndPlugin, bits({requestOpen, requestCamera, requestUniqueId}),
         "'Camera' and 'UniqueId' each choose the camera: give one of them."},
        {frontEndPlugin, bits({requestSession, requestFrames, requestLayout, requestSettings, requestStream}), ""},
        {frontEndPlugin, bits({requestSession, requestCamera}),
         "'Session' names a camera open already: 'Camera' does not go with it."},
        {frontEndPlugin, bits({requestSession, requestList}),
         "'Session' names a camera open already: 'List' does not go with it."},
        {frontEndPlugin, bits({requestSession, requestStart, requestRing}), ""},
        {frontEndPlugin, bits({requestSession, requestGetData, requestLayout, requestQuiet}), ""},
        {frontEndPlugin, bits({requestPeek}), "'Peek' goes with 'Session', H: the handle that 'Open' returned."},
        {frontEndPlugin, bits({requestClose, requestCamera}),
         "'Close' goes with 'Session', H: the handle that 'Open' returned."},
        {frontEndPlugin, bits({requestSession, requestPeek, requestFrames}),
         "'Peek' is a call of its own on a session: give 'Frames' without 'Peek'."},
        {frontEndPlugin, bits({requestSession, requestStop, requestClose}),
         "'Stop' is a call of its own on a session: give 'Close' without 'Stop'."},
        {frontEndPlugin, bits({requestSession, requestTrigger, requestSettings}),
         "'Trigger' is a call of its own on a session: give 'Settings' without 'Trigger'."},
        {frontEndPlugin, bits({requestSession, requestGet, requestLayout}),
         "'Get' is a call of its own on a session: give 'Layout' without 'Get'."},
        {frontEndPlugin, bits({requestSession, requestRing}), "'Ring' goes with 'Start': the ring of the stream it starts."},
        // The other front ends have no such options: not their rules.
        {frontEndCommandLine, bits({requestPeek, requestFrames}), ""},
        {frontEndPython, bits({requestOpen, requestFrames}), ""},
    };
    for (const CombinationCase &c : cases) {
        char error[200] = "";
        bool taken = checkRequestOptions(c.given, c.frontEnd, error, sizeof error);
        // The expectations do not stop the loop, so one wrong row does not hide those after it;
        // the streamed refusal tells which row failed.
        EXPECT_EQ(taken, c.refusal.empty()) << c.refusal;
        EXPECT_EQ(std::string(taken ? "" : error), c.refusal);
    }
}

// Holds an ordered list instead of a mask, because here repetition and order matter: an option
// given twice is an error that a mask could not show. The values are borrowed pointers, so their
// text must outlive the row.
struct CommandLineCase {
    std::vector<std::pair<RequestOption, const char *>> options;  // as typed, null for a flag
    std::string refusal;                                          // empty: taken
};

TEST(RequestOptions, ACommandLineIsTakenOptionByOption) {
    // A hundred digits are both beyond an int64 and beyond the 60 characters quoted. The string is
    // declared before the table because a row keeps its c_str().
    const std::string longValue(100, '7');
    // The numeric rows sit just outside the limits: 0 and 2147483648 around the range 1 to
    // 2147483647, and 9223372036854775808, one more than INT64_MAX. A repeated option is refused
    // even when both values are equal, as with camera 1 and 1.
    const CommandLineCase cases[] = {
        {{{requestCamera, "0"}}, "--camera takes a whole number from 1 to 2147483647, not '0'"},
        {{{requestCamera, "2147483648"}}, "--camera takes a whole number from 1 to 2147483647, not '2147483648'"},
        {{{requestFrames, "+1"}}, "--frames takes a whole number from 1 to 2147483647, not '+1'"},
        {{{requestFrames, ""}}, "--frames takes a whole number from 1 to 2147483647, not ''"},
        {{{requestUniqueId, "9223372036854775808"}}, "--unique-id takes a whole number, not '9223372036854775808'"},
        // A refused value is quoted up to 60 characters, so that the refusal stays one line.
        {{{requestUniqueId, longValue.c_str()}}, "--unique-id takes a whole number, not '" + longValue.substr(0, 60) + "'"},
        {{{requestCamera, "1"}, {requestCamera, "1"}}, "--camera is given twice"},
        {{{requestOverwrite, nullptr}, {requestSave, "a.tif"}, {requestOverwrite, nullptr}}, "--overwrite is given twice"},
        {{{requestList, nullptr}, {requestList, nullptr}}, "--list is given twice"},
        {{{requestSave, "a.tif"}, {requestSave, "b.tif"}}, "--save is given twice"},
        {{{requestSave, ""}}, "--save needs a file name"},
        {{{requestSettings, "Gain"}}, "--set takes NAME=VALUE, not 'Gain'"},
        {{{requestSettings, "Gain=2;ExposureTime=5000"}},
         "--set: the value of setting 'Gain' goes on with ';ExposureTime=5000': settings are separated by spaces, "
         "not ';'"},
        {{{requestSettings, "Gain=2"}, {requestSettings, "Gain=3"}}, ""},  // repeatable, applied in order
    };
    for (const CommandLineCase &c : cases) {
        char settings[settingsTextSize];
        char error[256] = "";
        CommandLineRequest request;
        // Must come before the first option: the settings buffer is uninitialised until then.
        // Beginning afresh for every row also keeps one row's options from counting as a
        // repetition in the next.
        beginCommandLineRequest(&request, settings, sizeof settings);
        bool taken = true;
        for (const auto &option : c.options) {
            // The && stops at the first refusal, so no later option is tried and the error text
            // stays that of the refused one. With overwrite, save, overwrite the first two are
            // taken and the third is refused.
            taken = taken && takeCommandLineOption(&request, option.first, option.second, error, sizeof error);
        }
        EXPECT_EQ(std::string(taken ? "" : error), c.refusal);
    }
}

TEST(RequestOptions, ACommandLinesValuesAreKeptAsTheRequestTakesThem) {
    char settings[settingsTextSize];
    char error[256] = "";
    CommandLineRequest request;
    beginCommandLineRequest(&request, settings, sizeof settings);
    // Assertions, not expectations, because the checks below read what these calls stored.
    ASSERT_TRUE(takeCommandLineOption(&request, requestUniqueId, "-9223372036854775808", error, sizeof error));
    ASSERT_TRUE(takeCommandLineOption(&request, requestFrames, "2147483647", error, sizeof error));
    ASSERT_TRUE(takeCommandLineOption(&request, requestSettings, "ExposureTime=5000", error, sizeof error));
    ASSERT_TRUE(takeCommandLineOption(&request, requestSettings, "Gain=2", error, sizeof error));
    ASSERT_TRUE(takeCommandLineOption(&request, requestSave, "a.tif", error, sizeof error));
    // INT64_MIN has no positive counterpart in an int64, so reading the digits as a positive
    // number and negating it afterwards would fail here.
    EXPECT_EQ(request.number[requestUniqueId], INT64_MIN);
    EXPECT_EQ(request.number[requestFrames], 2147483647);
    // Settings from separate options are joined in the order given, with one space between them,
    // in the buffer handed over at the beginning.
    EXPECT_STREQ(settings, "ExposureTime=5000 Gain=2");
    EXPECT_STREQ(request.file[requestSave], "a.tif");
    // Equality of the whole mask also shows that no other option was marked as given; the two
    // settings share one bit.
    EXPECT_EQ(request.given, bits({requestUniqueId, requestFrames, requestSettings, requestSave}));
    // The whole text's room is the settings' own: one character too many is refused.
    beginCommandLineRequest(&request, settings, sizeof settings);
    // Two characters for "A=" and settingsTextSize - 3 for the value make settingsTextSize - 1,
    // which leaves room for the terminator alone. It can fit only if beginning again has dropped
    // the settings gathered above.
    std::string longest = "A=" + std::string(settingsTextSize - 3, 'x');
    EXPECT_TRUE(takeCommandLineOption(&request, requestSettings, longest.c_str(), error, sizeof error));
    // Even this short setting needs a separating space and three characters more, and the buffer
    // is already full.
    EXPECT_FALSE(takeCommandLineOption(&request, requestSettings, "B=1", error, sizeof error));
    EXPECT_STREQ(error, "--set: the settings are longer than 4095 characters");
}

// A host's numbers are doubles: every whole one an int64 holds, within the option's range.
TEST(RequestOptions, AHostsDoubleIsAWholeNumberWithinTheRange) {
    // Near 2^63 doubles are 1024 apart, so 9223372036854774784 is the largest one an int64 can
    // hold. INT64_MAX itself is no double and rounds up to 2^63, so a plain comparison with it as
    // a double would wrongly let 2^63 in. The lower limit, -2^63, is exact and is taken. Values
    // such as NAN or -1e300 have to be refused before any cast, which would be undefined for them.
    const struct {
        RequestOption option;
        double number;
        bool taken;
    } cases[] = {
        {requestCamera, 1, true},           {requestCamera, 0, false},
        {requestCamera, 2147483647.0, true}, {requestCamera, 2147483648.0, false},
        {requestFrames, 1.5, false},        {requestFrames, NAN, false},
        {requestFrames, INFINITY, false},   {requestUniqueId, -9223372036854775808.0, true},
        {requestUniqueId, 9223372036854774784.0, true}, {requestUniqueId, 9223372036854775808.0, false},
        {requestUniqueId, -1e300, false},
    };
    for (const auto &c : cases) {
        int64_t value = 0;
        EXPECT_EQ(wholeOptionFromDouble(c.option, c.number, &value), c.taken) << c.option << " " << c.number;
        if (c.taken) {
            // An accepted number converts back without rounding, so exact equality is the right
            // test here.
            EXPECT_EQ(static_cast<double>(value), c.number);
        }
    }
}

// The length limits what is compared, so "--frames=2" with length 8 is looked up as "--frames".
// The plug-in's names match in any case, the command line's only as spelled, and
// requestOptionCount is the answer for a name the front end does not have.
TEST(RequestOptions, EachFrontEndFindsItsOwnSpelling) {
    EXPECT_EQ(findRequestOption(frontEndPlugin, "fRAMES", 6), requestFrames);
    EXPECT_EQ(findRequestOption(frontEndPlugin, "Save", 4), requestOptionCount);
    EXPECT_EQ(findRequestOption(frontEndCommandLine, "--unique-id", 11), requestUniqueId);
    EXPECT_EQ(findRequestOption(frontEndCommandLine, "--Frames", 8), requestOptionCount);
    EXPECT_EQ(findRequestOption(frontEndCommandLine, "--frames=2", 8), requestFrames);
    EXPECT_EQ(findRequestOption(frontEndPython, "unique_id", 9), requestUniqueId);
    EXPECT_EQ(findRequestOption(frontEndPython, "list", 4), requestOptionCount);
    char error[200];
    refuseOptionValue(requestCamera, frontEndPython, "0", error, sizeof error);
    EXPECT_STREQ(error, "camera counts from 1 (the first listed camera), not 0");
    // With a null value there is nothing to quote, and the refusal says only what the option
    // takes.
    refuseOptionValue(requestCamera, frontEndPlugin, nullptr, error, sizeof error);
    EXPECT_STREQ(error, "'Camera' takes a whole number K from 1 to 2147483647: the K-th camera of the list.");
    // A refusal cut to the room it is given, terminated.
    refuseOptionValue(requestFrames, frontEndCommandLine, "0", error, 9);
    EXPECT_STREQ(error, "--frames");
}

}  // namespace
