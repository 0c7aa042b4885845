// The grab sequence with settings, over the GenICam driver, against a fake camera started afresh for each case.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "genicam_test_support.h"
#include "grab_sequence.h"

#ifndef TAVIK_FAKE_CAMERA_LOG
#error "TAVIK_FAKE_CAMERA_LOG names the log of the fake camera that the fixture starts"
#endif

namespace {

using namespace genicam_test;

// Both are filled by the callbacks below during a call of grabWith, which empties them first, so a
// case must check them before its next call.
std::string printed;
std::vector<std::string> failures;

// Text of more than 1023 characters is cut by vsnprintf rather than overrunning the buffer. The
// result is a constant 0, not a character count as printf would give.
int keepText(const char *format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    printed += text;
    return 0;
}

void keepFailure(void *, const char *message) {
    failures.push_back(message);
}

void *zeroed(void *, size_t byteCount) {
    return calloc(byteCount > 0 ? byteCount : 1, 1);
}

// What one call left behind: its return value, its outcome and one frame for each grab asked for.
// The case owns outcome.buffer and frees it only after the pixels have been read through the
// frames.
struct GrabRun {
    bool handedBack;
    GrabOutcome outcome;
    std::vector<CameraFrame> frames;
};

// One call of the core as a front end makes it; the driver stays loaded from one call to the next.
GrabRun grabWith(const char *settings, uint32_t frameCount = 1) {
    static bool loaded = false;
    if (!loaded) {
        setenv("QCAM_GENICAM", fakeCamera, 1);
        loaded = true;
    }
    printed.clear();
    failures.clear();
    GrabFrontEnd frontEnd{keepText, zeroed, keepFailure, true, nullptr};
    GrabRequest request{};
    request.progress = discardMessage;
    request.frameCount = frameCount;
    request.settings = settings;
    GrabRun run{false, {}, std::vector<CameraFrame>(frameCount)};
    run.handedBack = runGrabSequence(&frontEnd, &request, run.frames.data(), &run.outcome);
    return run;
}

// The fake camera's Mono8 pixel at a gain: (x + y + frame id) mod 255, times 1 + GainRaw, up to 255.
int mismatchesAtGain(const CameraFrame &frame, int gain) {
    const uint8_t *pixels = static_cast<const uint8_t *>(frame.pBuffer);
    int mismatches = 0;
    for (int y = 0; y < fakeHeight; ++y) {
        for (int x = 0; x < fakeWidth; ++x) {
            // With frame number 1 and gain 1, pixel (200, 100) is 301 mod 255 = 46, doubled to 92,
            // while pixel (100, 99) is 200, doubled to 400 and held at 255. The modulus comes
            // before the gain and the limit after it.
            int expected = std::min(255, ((x + y + frame.frameNumber) % 255) * (1 + gain));
            mismatches += pixels[y * fakeWidth + x] != expected;
        }
    }
    return mismatches;
}

// The writes the fake camera logged to its GainRaw register (0x110): one per setting of the feature.
int gainWritesLogged() {
    // The whole log is read on each call, so the count covers everything since the log began and a
    // caller compares two counts. A log that cannot be opened counts as 0.
    std::ifstream log(TAVIK_FAKE_CAMERA_LOG);
    std::stringstream text;
    text << log.rdbuf();
    std::string all = text.str();
    // The log gives the address in decimal: 0x110 is 272. The arrow after it keeps longer numbers
    // that begin with 272 from matching.
    std::regex write("Write register command 272 -> ");
    return static_cast<int>(std::distance(std::sregex_iterator(all.begin(), all.end(), write), std::sregex_iterator()));
}

TEST(GenicamGrabSettings, GainRawChangesThePixelsByTheCamerasRule) {
    GrabRun plain = grabWith(nullptr);
    ASSERT_TRUE(plain.handedBack) << printed;
    EXPECT_EQ(mismatchesAtGain(plain.frames[0], 0), 0);
    GrabRun gained = grabWith("GainRaw=1");
    ASSERT_TRUE(gained.handedBack) << printed;
    EXPECT_EQ(mismatchesAtGain(gained.frames[0], 1), 0);
    // It stays on the camera for the next call, which asks for no settings.
    GrabRun after = grabWith("");
    ASSERT_TRUE(after.handedBack) << printed;
    EXPECT_EQ(mismatchesAtGain(after.frames[0], 1), 0);
    for (GrabRun *run : {&plain, &gained, &after}) {
        free(run->outcome.buffer);
    }
}

TEST(GenicamGrabSettings, AFeatureTheCameraLacksFailsByNameAndTheNextGrabWorks) {
    GrabRun refused = grabWith("GainRaw=1 Gain=2");
    EXPECT_FALSE(refused.handedBack);
    EXPECT_EQ(refused.outcome.end, grabEndedByFailure);
    EXPECT_EQ(refused.outcome.failedStep, grabStepSettings);
    EXPECT_EQ(refused.outcome.failedStatus, qerrNotSupported);
    EXPECT_EQ(failures, (std::vector<std::string>{"tavik_grab: Failed to apply camera settings: Gain: no such feature; "
                                                  "nearest: GainRaw, GainAuto, GainRawRegister.\n"}));
    EXPECT_EQ(printed, "QCam_Err: qerrNotSupported\n") << "the close reported nothing";
    GrabRun next = grabWith(nullptr);
    ASSERT_TRUE(next.handedBack) << printed;
    EXPECT_EQ(next.outcome.openedCamera.isOpen, 0) << "the refused call closed the camera";
    EXPECT_EQ(mismatchesAtGain(next.frames[0], 1), 0) << "the pair before the refused one stays set";
    free(next.outcome.buffer);
    // A value outside the camera's own range is refused too, with Aravis' words.
    GrabRun outOfRange = grabWith("GainRaw=1000");
    EXPECT_EQ(outOfRange.outcome.failedStep, grabStepSettings);
    EXPECT_EQ(outOfRange.outcome.failedStatus, qerrInvalidValue);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("tavik_grab: Failed to apply camera settings: GainRaw: ", 0), 0u) << failures[0];
}

// Aravis alone would take "0x1" and "01" for GainRaw and "0x100" for ExposureTimeAbs: numbers are taken
// in decimal only, the rest refused as malformed before the camera is asked, and an enumeration keeps
// its names.
TEST(GenicamGrabSettings, NumbersAreTakenInDecimalOnly) {
    const int writesBefore = gainWritesLogged();
    const struct {
        const char *settings;
        const char *failure;
    } refused[] = {
        {"GainRaw=0x1", "GainRaw=0x1: expected a whole number in decimal"},
        {"GainRaw=01", "GainRaw=01: expected a whole number in decimal"},
        {"GainRaw=1.0", "GainRaw=1.0: expected a whole number in decimal"},
        {"ExposureTimeAbs=0x100", "ExposureTimeAbs=0x100: expected a number in decimal"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.settings);
        GrabRun run = grabWith(r.settings);
        EXPECT_FALSE(run.handedBack);
        EXPECT_EQ(run.outcome.failedStep, grabStepSettings);
        EXPECT_EQ(run.outcome.failedStatus, qerrInvalidValue);
        EXPECT_EQ(failures,
                  (std::vector<std::string>{std::string("tavik_grab: Failed to apply camera settings: ") + r.failure +
                                            ".\n"}));
    }
    EXPECT_EQ(gainWritesLogged(), writesBefore) << "no refused number reached the camera";
    GrabRun taken = grabWith("ExposureTimeAbs=1.5e3 PixelFormat=Mono8 GainRaw=1");
    ASSERT_TRUE(taken.handedBack) << printed;
    EXPECT_EQ(gainWritesLogged() - writesBefore, 1);
    free(taken.outcome.buffer);
}

// Mono16 takes 2 bytes a pixel, so the buffer grows from 262144 to 524288 bytes. That holds only
// if the image size is asked for after the settings have been applied.
TEST(GenicamGrabSettings, PixelFormatSetThroughTheSettingsGivesAFrameOfThatDepth) {
    GrabRun deep = grabWith("PixelFormat=Mono16");
    ASSERT_TRUE(deep.handedBack) << printed;
    EXPECT_EQ(deep.outcome.allocatedSize, 512u * 512u * 2u);
    EXPECT_EQ(deep.frames[0].bits, 16);
    EXPECT_EQ(deep.outcome.grabStatus, qerrSuccess);
    free(deep.outcome.buffer);
    // The camera keeps its format between calls, so Mono8 has to be asked for by name to get the
    // smaller buffer again.
    GrabRun back = grabWith("PixelFormat=Mono8");
    ASSERT_TRUE(back.handedBack) << printed;
    EXPECT_EQ(back.frames[0].bits, 8);
    EXPECT_EQ(back.outcome.allocatedSize, 512u * 512u);
    free(back.outcome.buffer);
}

TEST(GenicamGrabSettings, ASeriesAppliesTheSettingsOnce) {
    int before = gainWritesLogged();
    GrabRun series = grabWith("GainRaw=1", 3);
    ASSERT_TRUE(series.handedBack) << printed;
    EXPECT_EQ(series.outcome.failedGrabs, 0u) << printed;
    for (const CameraFrame &frame : series.frames) {
        // The pattern moves with the frame number, so each frame is checked against its own
        // number, and pixels left from another frame of the series would show as mismatches.
        EXPECT_EQ(mismatchesAtGain(frame, 1), 0) << "frame " << frame.frameNumber;
    }
    EXPECT_EQ(gainWritesLogged() - before, 1);
    free(series.outcome.buffer);
}

}  // namespace
