// The simulated camera's settings: what each key sets, and the refusal of every malformed form.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "sim_config.h"
#include "sim_frame_geometry.h"

namespace {

// Runs the parser with a message buffer of the size it is promised, and copies the message out
// whether or not the parse succeeded. The buffer starts as an empty string, so a parse that writes
// nothing hands back an empty error instead of stray stack bytes.
bool parse(const char *text, SimConfig *config, std::string *error = nullptr) {
    char message[simConfigErrorSize] = "";
    bool ok = parseSimConfig(text, config, message, sizeof message);
    if (error) {
        *error = message;
    }
    return ok;
}

TEST(SimConfig, DefaultsAreOneFreeTwelveBitCamera) {
    // A null pointer, an empty text and bare separators must give the same defaults. The cast is
    // needed because a braced list in a range-for has to deduce one element type, and a plain
    // nullptr would clash with the literals.
    for (const char *text : {static_cast<const char *>(nullptr), "", ";;"}) {
        SimConfig config;
        ASSERT_TRUE(parse(text, &config));
        EXPECT_EQ(config.cameraCount, 1u);
        EXPECT_FALSE(config.inUse[0]);
        EXPECT_EQ(config.width, 1392);
        EXPECT_EQ(config.height, 1040);
        EXPECT_EQ(config.bits, 12);
        // Twelve bits take a 2-byte word, so the default size is 1392 x 1040 x 2 = 2895360 bytes,
        // worked out by the parser from the three defaults above.
        EXPECT_EQ(config.imageSize, 1392u * 1040u * 2u);
        EXPECT_EQ(config.format, 3);  // 16-bit monochrome
        EXPECT_EQ(config.bayerPattern, 0);
        EXPECT_EQ(config.errorCode, 0);
        EXPECT_FALSE(config.returnSizeSet);
        EXPECT_FALSE(config.returnWidthSet);
        EXPECT_FALSE(config.returnHeightSet);
        EXPECT_FALSE(config.exhaustHeap);
    }
}

TEST(SimConfig, EveryKeySetsItsValue) {
    SimConfig config;
    // Values are chosen to differ from the defaults, so a key that was parsed but not stored shows
    // up below. The same config object is parsed into again further down.
    ASSERT_TRUE(parse("cameras=12;inuse=0,9;width=4;height=3;bits=24;pattern=index;returnsize=99;fail=grab:18,close:-5;"
                      "format=-7;bayerpattern=2;errorcode=-1;returnwidth=5;returnheight=-3;exhaustheap=1;tornbytes=7",
                      &config));
    EXPECT_EQ(config.pattern, simPatternIndex);
    EXPECT_EQ(config.cameraCount, 12u);
    EXPECT_TRUE(config.inUse[0]);
    EXPECT_FALSE(config.inUse[1]);
    EXPECT_TRUE(config.inUse[9]);
    EXPECT_EQ(config.imageSize, 48u);  // 4 x 3 pixels in 4-byte words
    EXPECT_TRUE(config.returnSizeSet);
    // The size to report is kept apart from imageSize: 99 here leaves the computed 48 alone.
    EXPECT_EQ(config.returnSize, 99u);
    EXPECT_EQ(config.format, -7);
    EXPECT_EQ(config.bayerPattern, 2);
    EXPECT_EQ(config.errorCode, -1);
    EXPECT_TRUE(config.returnWidthSet);
    EXPECT_EQ(config.returnWidth, 5);
    EXPECT_TRUE(config.returnHeightSet);
    EXPECT_EQ(config.returnHeight, -3);
    EXPECT_TRUE(config.exhaustHeap);
    EXPECT_EQ(config.tornBytes, 7u);
    EXPECT_TRUE(config.failSet[simGrab]);
    EXPECT_EQ(config.failStatus[simGrab], 18);
    EXPECT_EQ(config.failStatus[simClose], -5);
    // Zero stands for "no count given", where the failure has no end. It cannot be confused with a
    // written count, since "fail=info:1:0" is refused.
    EXPECT_EQ(config.failTimes[simGrab], 0u);
    EXPECT_FALSE(config.failSet[simLoad]);
    // The third field is how many calls fail; with the fourth left out, no calls work first and
    // failAfter is 0.
    ASSERT_TRUE(parse("fail=info:1:3", &config));
    EXPECT_EQ(config.failStatus[simInfo], 1);
    EXPECT_EQ(config.failTimes[simInfo], 3u);
    EXPECT_EQ(config.failAfter[simInfo], 0u);
    ASSERT_TRUE(parse("fail=grab:18:1:4294967295;cameraids=5,-6;uniqueids=-2147483648,2147483647,9;openms=1;grabms=3600000;"
                      "closems=0",
                      &config));
    EXPECT_EQ(config.failAfter[simGrab], 4294967295u);
    // Ids are given by list position, and positions past the end of the list keep their default of
    // position + 1: two ids are given, so the third camera stays 3.
    EXPECT_EQ((std::vector<int32_t>(config.cameraIds, config.cameraIds + 3)), (std::vector<int32_t>{5, -6, 3}));
    // The default here is 170000 plus the zero-based index, so the fourth camera, left out of the
    // list of three, has 170003. The first two values are the ends of the int32 range.
    EXPECT_EQ((std::vector<int32_t>(config.uniqueIds, config.uniqueIds + 4)),
              (std::vector<int32_t>{INT32_MIN, INT32_MAX, 9, 170003}));
    // Both ends of the accepted delay are taken: 0, and 3600000 ms, one more of which is refused
    // in the malformed cases.
    EXPECT_EQ((std::vector<uint32_t>{config.delayMs[simOpen], config.delayMs[simGrab], config.delayMs[simClose]}),
              (std::vector<uint32_t>{1, 3600000, 0}));

    // The stream's operations fail like the others; drop takes ids, ranges and one every:N.
    ASSERT_TRUE(parse("fail=start:30,queue:19:1,take:28:2:3,stop:16;drop=7,every:9223372036854775807,2-4", &config));
    EXPECT_EQ((std::vector<int>{config.failStatus[simStart], config.failStatus[simQueue], config.failStatus[simTake],
                                config.failStatus[simStop]}),
              (std::vector<int>{30, 19, 28, 16}));
    EXPECT_EQ((std::vector<uint32_t>{config.failTimes[simQueue], config.failTimes[simTake], config.failAfter[simTake]}),
              (std::vector<uint32_t>{1, 2, 3}));
    // The largest period taken is 2^63 - 1. It has its own field and uses up no range slot, so the
    // count used below is 2 although three items were listed.
    EXPECT_EQ(config.dropEvery, 9223372036854775807u);
    // A single id is stored as a range that starts and ends on it, 7 to 7, and ranges stay in the
    // order written, unsorted: 7 comes before 2-4.
    EXPECT_EQ((std::vector<uint64_t>(config.dropFirst, config.dropFirst + config.dropRangeCount)),
              (std::vector<uint64_t>{7, 2}));
    EXPECT_EQ((std::vector<uint64_t>(config.dropLast, config.dropLast + config.dropRangeCount)),
              (std::vector<uint64_t>{7, 4}));
    // Eight ranges fill the list; a ninth is refused. The count of exactly 8 also shows that a new
    // parse starts the list over, as the two ranges from the parse before would otherwise make it
    // 10.
    ASSERT_TRUE(parse("drop=1,2,3,4,5,6,7,8", &config));
    EXPECT_EQ(config.dropRangeCount, 8u);

    // Numbers are held to the range of their type and not to what makes sense for a camera, so a
    // width of -1 and a height of 0 pass and tests can feed a host absurd values. The explicit
    // imagesize replaces the product of width, height and pixel size.
    ASSERT_TRUE(parse("cameras=4294967295;width=-1;height=0;bits=65535;imagesize=4294967295;fail=load:-2147483648;"
                      "format=2147483647;errorcode=-2147483648;returnwidth=-2147483648;returnheight=2147483647",
                      &config));
    EXPECT_EQ(config.cameraCount, 4294967295u);
    EXPECT_EQ(config.width, -1);
    EXPECT_EQ(config.bits, 65535);
    EXPECT_EQ(config.imageSize, 4294967295u);
    EXPECT_EQ(config.failStatus[simLoad], INT32_MIN);
    EXPECT_EQ(config.format, INT32_MAX);
    EXPECT_EQ(config.errorCode, INT32_MIN);
    EXPECT_EQ(config.returnWidth, INT32_MIN);
    EXPECT_EQ(config.returnHeight, INT32_MAX);
}

// Unless it is given, the format follows the depth, wherever in the settings the depth comes.
TEST(SimConfig, FormatFollowsTheDepthUnlessGiven) {
    // The boundary lies between 8 and 9 bits. "format=9;bits=8" shows that a later depth does not
    // overwrite a given format, and "bits=8;format=0" that a given zero counts as given rather
    // than as unset.
    struct Case {
        const char *text;
        int32_t format;
    } cases[] = {{"bits=8", 2}, {"bits=9", 3}, {"bits=64", 3}, {"format=9;bits=8", 9}, {"bits=8;format=0", 0}};
    for (const Case &c : cases) {
        SimConfig config;
        ASSERT_TRUE(parse(c.text, &config)) << c.text;
        EXPECT_EQ(config.format, c.format) << c.text;
    }
}

// A pixel comes in the word that the host's class for its depth has; past 64 bits, in whole bytes.
TEST(SimConfig, PixelsComeInTheWordsOfTheirDepth) {
    // Pairs of bits and expected bytes, on both sides of each step. Up to 64 bits the size goes 1,
    // 2, 4, 8, so 24 bits take 4 bytes and not 3; beyond that it is (bits + 7) / 8 rounded down:
    // 65 gives 9, and 65535 gives 8192. A depth of 0 still takes one byte.
    const uint32_t expected[][2] = {{0, 1},  {1, 1},  {8, 1},  {9, 2},  {16, 2},  {17, 4},    {24, 4},
                                    {32, 4}, {33, 8}, {40, 8}, {56, 8}, {64, 8},  {65, 9},    {72, 9},
                                    {73, 10}, {65535, 8192}};
    for (const auto &bitsAndBytes : expected) {
        EXPECT_EQ(simBytesPerPixel(static_cast<uint16_t>(bitsAndBytes[0])), bitsAndBytes[1]) << bitsAndBytes[0];
    }
}

TEST(SimConfig, MalformedSettingsAreRefusedWithTheirName) {
    // The two size cases test the overflow check at different scales. 65536 x 65536 x 2 is
    // 8589934592, just past 32 bits, while 2147483647 squared times 8192 is about 2^75, which
    // would wrap even in 64-bit arithmetic, so the check must not rely on a plain 64-bit product.
    struct Case {
        const char *text;
        // A part the message must contain: either the setting quoted as typed, which shows that
        // the right one was blamed, or the wording of the accepted form. When a key is repeated,
        // the later setting is the one named, even if both values are equal.
        const char *mentions;
    } cases[] = {
        {"cameras", "'cameras'"},
        {"cameras=", "'cameras='"},
        {"cameras=-1", "'cameras=-1'"},
        {"cameras=4294967296", "0 to 4294967295"},
        {"cameras=1x", "'cameras=1x'"},
        {"cameras= 1", "'cameras= 1'"},
        {"width=2147483648", "'width=2147483648'"},
        {"bits=65536", "0 to 65535"},
        {"inuse=10", "0 to 9"},
        {"inuse=0,,1", "'inuse=0,,1'"},
        {"fail=grab", "operation:status"},
        {"fail=snap:1", "load, list, open, info, grab, close, start, queue, take, stop"},
        {"fail=grab:2147483648", "-2147483648 to 2147483647"},
        {"fail=", "operation:status"},
        {"fail=info:1:0", "1 to 4294967295"},
        {"fail=info:1:", "1 to 4294967295"},
        {"fail=info:1:2:x", "calls that work first"},
        {"fail=info:1:2:3:4", "calls that work first"},
        {"fail=info:1::3", "1 to 4294967295"},
        {"cameraids=", "up to 10 whole numbers"},
        {"cameraids=1,,2", "'cameraids=1,,2'"},
        {"uniqueids=1,", "up to 10 whole numbers"},
        {"uniqueids=1,2,3,4,5,6,7,8,9,10,11", "up to 10 whole numbers"},
        {"uniqueids=2147483648", "-2147483648 to 2147483647"},
        {"openms=3600001", "0 to 3600000"},
        {"grabms=-1", "milliseconds"},
        {"colour=red", "unknown key"},
        {"format=mono", "'format=mono': expected a whole number from -2147483648"},
        {"errorcode=", "'errorcode=': expected a whole number"},
        {"returnheight=2147483648", "-2147483648 to 2147483647"},
        {"bayerpattern=-2147483649", "-2147483648 to 2147483647"},
        {"pattern=stripes", "picture or index"},
        {"exhaustheap=2", "0 or 1"},
        {"tornbytes=-1", "0 to 4294967295"},
        {"drop=", "'drop=': expected frame ids ID or FIRST-LAST (from 1)"},
        {"drop=0", "'drop=0'"},
        {"drop=5-4", "'drop=5-4'"},
        {"drop=1-2-3", "'drop=1-2-3'"},
        {"drop=-3", "'drop=-3'"},
        {"drop=3-", "'drop=3-'"},
        {"drop=1,", "'drop=1,'"},
        {"drop=9223372036854775808", "'drop=9223372036854775808'"},
        {"drop=every:1", "every:N (N from 2) once"},
        {"drop=every", "'drop=every'"},
        {"drop=every:2:3", "'drop=every:2:3'"},
        {"drop=every:2,every:3", "'drop=every:2,every:3'"},
        {"drop=1,2,3,4,5,6,7,8,9", "at most 8"},
        {"drop=1;drop=2", "setting 'drop=2': the key is given twice"},
        {"width=65536;height=65536;bits=16", "over 4294967295"},
        {"width=2147483647;height=2147483647;bits=65535", "over 4294967295"},
        // A list's trailing comma, in every list alike.
        {"inuse=0,", "setting 'inuse=0,': expected camera indices from 0 to 9"},
        {"inuse=,0", "setting 'inuse=,0': expected camera indices from 0 to 9"},
        {"fail=grab:18,", "setting 'fail=grab:18,': expected operation:status"},
        {"cameraids=1,2,", "setting 'cameraids=1,2,': expected up to 10 whole numbers"},
        // Every key once.
        {"width=4;width=5", "setting 'width=5': the key is given twice"},
        {"fail=grab:18;cameras=2;fail=open:6", "setting 'fail=open:6': the key is given twice"},
        {"inuse=0;inuse=0", "setting 'inuse=0': the key is given twice"},
    };
    for (const Case &c : cases) {
        SimConfig config;
        std::string error;
        // EXPECT rather than ASSERT, so one wrongly accepted setting does not hide the results of
        // the cases after it.
        EXPECT_FALSE(parse(c.text, &config, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
    }
}

// Whatever the environment held, a refusal is one line: the setting's unprintable characters (and
// the backslash) come as C escapes.
TEST(SimConfig, RefusalsShowUnprintableCharactersAsEscapes) {
    struct Case {
        // A std::string, because one case holds a NUL byte: its length of 10 is the 5 characters
        // of "bits=", four unprintable bytes and the NUL. Passed on through c_str(), the text ends
        // at that NUL, which is why the expected message stops after \xff.
        std::string text;
        const char *error;
    } cases[] = {
        {"width=4\n", "setting 'width=4\\n': expected a whole number from -2147483648 to 2147483647"},
        {"pattern=\tx\r\\", "setting 'pattern=\\tx\\r\\\\': the pattern is picture or index"},
        {std::string("bits=\x01\x7f\x80\xff\0", 10), "setting 'bits=\\x01\\x7f\\x80\\xff': expected a whole number from 0 to 65535"},
        {"fail=grab:1\n\n;cameras=1", "setting 'fail=grab:1\\n\\n': the status is a whole number from -2147483648 to 2147483647"},
    };
    for (const Case &c : cases) {
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parse(c.text.c_str(), &config, &error));
        // The whole message is compared, so the text after the semicolon in the last case must not
        // be quoted along with the faulty setting.
        EXPECT_EQ(error, c.error);
    }
}

// A setting too long for the message is cut after a whole character or escape, marked "...", and
// the reason still comes whole: tried at each alignment of the four-character escapes.
TEST(SimConfig, LongRefusalsAreCutBetweenEscapes) {
    // Begins with the quote that closes the shown setting, so everything before it is the opening
    // words plus the setting as cut.
    const std::string reason = "': unknown key; the keys are";
    for (size_t keyLength = 1; keyLength <= 4; ++keyLength) {
        // Each 0x7f byte is shown as the four characters \x7f, so 300 of them would need 1200.
        // Lengthening the key by one character at a time moves the escapes through their four
        // possible offsets against the cut.
        std::string text = std::string(keyLength, 'k') + "=" + std::string(300, '\x7f');
        SimConfig config;
        std::string error;
        EXPECT_FALSE(parse(text.c_str(), &config, &error));
        // Strictly less, since the buffer also has to hold the terminating NUL.
        EXPECT_LT(error.size(), size_t{simConfigErrorSize});
        // The list of keys ends in "fail", so finding it last proves the reason was not cut. A
        // message shorter than six characters would make substr throw.
        EXPECT_EQ(error.substr(error.size() - 6), ", fail") << error;
        size_t reasonAt = error.find(reason);
        // Must stop the test here: with npos, the substr below would return the whole message and
        // the pattern would fail for a misleading reason.
        ASSERT_NE(reasonAt, std::string::npos) << error;
        std::string shown = error.substr(0, reasonAt);
        // The match covers the entire text and accepts complete escapes followed by three dots, so
        // a cut inside one, leaving for example \x7 before the dots, fails.
        EXPECT_TRUE(std::regex_match(shown, std::regex("setting 'k+=(\\\\x7f)+\\.\\.\\.")))
            << keyLength << ": " << shown;
    }
}

}  // namespace
