// The simulated driver's features as a caller sees them: read back after a setting, listed, the software trigger, the refusals.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver_extensions.h"
#include "feature_answers.h"
#include "qcam_driver.h"
#include "sim_driver_library.h"

namespace {

using Clock = std::chrono::steady_clock;

void closeFeatureCamera(ExtendedDriver *features) {
    EXPECT_EQ(features->driver.closeCamera(features->driver.handle), 0);
    dlclose(features->driver.library);
}

using feature_answers::Answer;

Answer getOf(const ExtendedDriver &features, QCam_Handle handle, const char *name, uint32_t valueSize = 64) {
    return feature_answers::getOf(features.get, handle, name, valueSize);
}

Answer executeOf(const ExtendedDriver &features, QCam_Handle handle, const char *name, uint32_t messageSize = 256) {
    return feature_answers::executeOf(features.execute, handle, name, messageSize);
}

std::string applied(const ExtendedDriver &features, const char *settings) {
    return feature_answers::applied(features.apply, features.driver.handle, settings);
}

// Each feature reads back in the form its setting takes, the defaults before anything is set; the
// text read, set again, reads back the same.
TEST(SimFeatures, AFeatureReadsBackAsItsSettingIsWritten) {
    ExtendedDriver features;
    ASSERT_TRUE(openExtendedCamera("cameras=2", nullptr, &features));
    const QCam_Handle handle = features.driver.handle;
    const std::vector<feature_answers::ReadBackCase> cases = {
        {nullptr, "ExposureTime", "10000"},
        {nullptr, "Gain", "1"},
        {nullptr, "AcquisitionFrameRate", "0"},  // unset: no rate
        {nullptr, "TriggerMode", "Off"},
        {"ExposureTime=5000.5", "ExposureTime", "5000.5"},
        {"ExposureTime=1E7", "ExposureTime", "10000000"},
        {"Gain=25e-2", "Gain", "0.25"},
        {"Gain=0.30000000000000004", "Gain", "0.30000000000000004"},
        {"AcquisitionFrameRate=0.1", "AcquisitionFrameRate", "0.1"},
        {"ExposureTime=1 ExposureTime=1.5e-0", "ExposureTime", "1.5"},
        {"TriggerMode=On", "TriggerMode", "On"},
        {"TriggerMode=Off", "TriggerMode", "Off"},
    };
    ASSERT_NO_FATAL_FAILURE(feature_answers::expectReadsBack(features.apply, features.get, handle, cases));
    // Each camera holds its own.
    QCam_Handle second = 0;
    ASSERT_EQ(features.driver.openCamera(2, &second), 0);
    EXPECT_EQ(getOf(features, second, "ExposureTime").value, "10000");
    EXPECT_EQ(features.driver.closeCamera(second), 0);
    closeFeatureCamera(&features);
}

TEST(SimFeatures, TheListGivesEachFeaturesTypeAccessRangeAndUnit) {
    ExtendedDriver features;
    ASSERT_TRUE(openExtendedCamera("", nullptr, &features));
    const QCam_Handle handle = features.driver.handle;
    uint32_t count = 0;
    ASSERT_EQ(features.list(handle, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 5u);
    std::vector<TavikFeature> listed(6);
    memset(listed.data(), 0x5a, listed.size() * sizeof(TavikFeature));
    // Fewer records than features: those filled, the count all of them.
    count = 0;
    ASSERT_EQ(features.list(handle, listed.data(), 2, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_STREQ(listed[1].name, "Gain");
    EXPECT_EQ(listed[2].name[0], 0x5a) << "a record past the capacity is left alone";
    ASSERT_EQ(features.list(handle, listed.data(), 6, &count), 0);
    EXPECT_EQ(count, 5u);
    const int rw = tavikFeatureReadable | tavikFeatureWritable;
    struct Expected {
        const char *name;
        int type;
        int access;
        int hasRange;
        double minimum;
        double maximum;
        const char *unit;
    } expected[] = {
        {"ExposureTime", tavikFeatureFloat, rw, 1, 1, 10000000, "us"},
        {"Gain", tavikFeatureFloat, rw, 1, 0, 100, ""},
        {"AcquisitionFrameRate", tavikFeatureFloat, rw, 1, 0.1, 100000, "Hz"},
        {"TriggerMode", tavikFeatureEnumeration, rw, 0, 0, 0, ""},
        {"TriggerSoftware", tavikFeatureCommand, tavikFeatureWritable, 0, 0, 0, ""},
    };
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(expected[k].name);
        const TavikFeature &feature = listed[k];
        EXPECT_STREQ(feature.name, expected[k].name);
        EXPECT_EQ((std::vector<int>{feature.type, feature.access, feature.hasRange, feature.reserved0}),
                  (std::vector<int>{expected[k].type, expected[k].access, expected[k].hasRange, 0}));
        EXPECT_EQ((std::vector<double>{feature.minimum, feature.maximum}),
                  (std::vector<double>{expected[k].minimum, expected[k].maximum}));
        EXPECT_STREQ(feature.unit, expected[k].unit);
    }
    EXPECT_EQ(listed[5].name[0], 0x5a);
    closeFeatureCamera(&features);
}

// Every refusal of the three, each with its status and its words.
TEST(SimFeatures, RefusalsSayWhyAndNameTheNearestFeatures) {
    ExtendedDriver features;
    ASSERT_TRUE(loadExtendedDriver("cameras=2", &features));
    uint32_t count = 0;
    TavikFeature one{};
    EXPECT_EQ(getOf(features, 1, "Gain").status, qerrDriverNotLoaded);
    EXPECT_EQ(features.list(1, &one, 1, &count), qerrDriverNotLoaded);
    EXPECT_EQ(executeOf(features, 1, "TriggerSoftware").status, qerrDriverNotLoaded);
    ASSERT_EQ(features.driver.loadDriver(), 0);
    ASSERT_EQ(features.driver.openCamera(1, &features.driver.handle), 0);
    const QCam_Handle handle = features.driver.handle;

    struct Case {
        const char *what;
        Answer answer;
        QCam_Err status;
        const char *message;
    } cases[] = {
        {"read, no such feature", getOf(features, handle, "Gian"), qerrInvalidValue, "Gian: no such feature; nearest: Gain"},
        {"read, a part of a name", getOf(features, handle, "FrameRate"), qerrInvalidValue,
         "FrameRate: no such feature; nearest: AcquisitionFrameRate"},
        {"read, a name in another case", getOf(features, handle, "gain"), qerrInvalidValue,
         "gain: no such feature; nearest: Gain"},
        {"read, a command", getOf(features, handle, "TriggerSoftware"), qerrNotSupported,
         "TriggerSoftware: a command, which has no value"},
        {"read, the value too long", getOf(features, handle, "ExposureTime", 5), qerrBufferTooSmall,
         "ExposureTime: the value does not fit in 5 bytes"},
        {"read, a camera not open", getOf(features, 2, "Gain"), qerrInvalidValue, ""},
        {"read, no camera's handle", getOf(features, 0, "Gain"), qerrInvalidValue, ""},
        {"read, a null name", getOf(features, handle, nullptr), qerrInvalidValue, ""},
        {"execute, no such feature", executeOf(features, handle, "TriggerSoft"), qerrInvalidValue,
         "TriggerSoft: no such feature; nearest: TriggerSoftware"},
        {"execute, two near alike", executeOf(features, handle, "Trigger"), qerrInvalidValue,
         "Trigger: no such feature; nearest: TriggerMode, TriggerSoftware"},
        {"execute, a value feature", executeOf(features, handle, "Gain"), qerrNotSupported, "Gain: not a command"},
        {"execute, TriggerMode Off", executeOf(features, handle, "TriggerSoftware"), qerrNotSupported,
         "TriggerSoftware: TriggerMode is Off; set TriggerMode=On first"},
        {"execute, the message cut short", executeOf(features, handle, "Gian", 10), qerrInvalidValue, "Gian: no "},
        {"execute, a camera not open", executeOf(features, 7, "TriggerSoftware"), qerrInvalidValue, ""},
        {"execute, a null name", executeOf(features, handle, nullptr), qerrInvalidValue, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer.status, c.status);
        EXPECT_EQ(c.answer.message, c.message);
    }
    EXPECT_EQ(getOf(features, handle, "ExposureTime", 5).value, "") << "a value that does not fit is not cut";
    // Nothing written where no room is given; null buffers with a size refused.
    char message[8] = "zzzzzzz";
    EXPECT_EQ(features.execute(handle, "Gian", message, 0), qerrInvalidValue);
    EXPECT_STREQ(message, "zzzzzzz");
    EXPECT_EQ(features.execute(handle, "TriggerSoftware", nullptr, 8), qerrInvalidValue);
    char value[8];
    EXPECT_EQ(features.get(handle, "Gain", nullptr, 8, message, sizeof message), qerrInvalidValue);
    EXPECT_EQ(features.get(handle, "Gain", value, sizeof value, nullptr, 8), qerrInvalidValue);
    EXPECT_EQ(features.get(handle, "Gain", value, 0, nullptr, 0), qerrBufferTooSmall);
    EXPECT_EQ(features.get(handle, "Gain", nullptr, 0, nullptr, 0), qerrBufferTooSmall);
    EXPECT_EQ(features.list(handle, nullptr, 1, &count), qerrInvalidValue);
    EXPECT_EQ(features.list(handle, &one, 1, nullptr), qerrInvalidValue);
    EXPECT_EQ(features.list(2, &one, 1, &count), qerrInvalidValue);
    closeFeatureCamera(&features);
}

// A trigger sent from another thread while a take or a one-frame grab waits for it ends the wait
// with its frame; a one-frame grab with none answers qerrLostSync after its 2 s.
TEST(SimFeatures, ATriggerFromAnotherThreadEndsTheWaitForIt) {
    ExtendedDriver features;
    ASSERT_TRUE(openExtendedCamera("width=4;height=2;bits=8;pattern=index", nullptr, &features));
    const QCam_Handle handle = features.driver.handle;
    ASSERT_EQ(applied(features, "TriggerMode=On"), "");
    std::vector<uint8_t> pixels(8);
    void *buffer = pixels.data();
    ASSERT_EQ(features.start(handle, &buffer, 1, 8), 0);
    std::atomic<bool> waited{false};
    std::thread trigger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        waited = true;
        EXPECT_EQ(features.execute(handle, "TriggerSoftware", nullptr, 0), 0);
    });
    Clock::time_point start = Clock::now();
    StreamFrame frame{};
    EXPECT_EQ(features.take(handle, 5000, &frame), 0);
    EXPECT_TRUE(waited);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000)) << "the take looked again soon after";
    EXPECT_EQ(frame.frameId, 1u);
    trigger.join();
    ASSERT_EQ(features.stop(handle), 0);

    // The grab's caller is in the grab: the trigger comes from elsewhere, and one sent before the
    // grab began is lost. It is sent until the grab is over.
    std::atomic<bool> grabbed{false};
    std::thread triggers([&] {
        while (!grabbed) {
            features.execute(handle, "TriggerSoftware", nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CameraFrame one{};
    one.pBuffer = pixels.data();
    one.bufferSize = 8;
    start = Clock::now();
    EXPECT_EQ(features.driver.grabFrame(handle, &one), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    grabbed = true;
    triggers.join();
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    start = Clock::now();
    EXPECT_EQ(features.driver.grabFrame(handle, &one), qerrLostSync);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000));
    closeFeatureCamera(&features);
}

}  // namespace
