// The GenICam driver's features read back, listed and executed, against a fake camera started afresh for each case.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../feature_answers.h"
#include "driver_extensions.h"
#include "genicam_test_support.h"
#include "qcam_driver.h"

extern "C" {
// These declarations have C linkage, which carries no parameter types into the symbol names. A
// signature here that drifted from the driver's would still link and go wrong only when called.
QCam_Err QCAM_API TavikDriver_ApplySettings(QCam_Handle handle, const char *settings, char *message,
                                            uint32_t messageSize);
QCam_Err QCAM_API TavikDriver_GetFeature(QCam_Handle handle, const char *name, char *value, uint32_t valueSize,
                                         char *message, uint32_t messageSize);
QCam_Err QCAM_API TavikDriver_ListFeatures(QCam_Handle handle, TavikFeature *features, uint32_t capacity,
                                           uint32_t *count);
QCam_Err QCAM_API TavikDriver_ExecuteFeature(QCam_Handle handle, const char *name, char *message,
                                             uint32_t messageSize);
}

namespace {

using namespace genicam_test;

using feature_answers::Answer;

// valueSize is the room the driver is told it has. The default holds each value read here, and one
// refusal case passes 6 to make a value not fit.
Answer getOf(QCam_Handle handle, const char *name, uint32_t valueSize = 64) {
    return feature_answers::getOf(&TavikDriver_GetFeature, handle, name, valueSize);
}

Answer executeOf(QCam_Handle handle, const char *name) {
    return feature_answers::executeOf(&TavikDriver_ExecuteFeature, handle, name);
}

// A setting gives no value back, so the middle field of the answer stays empty. The message starts
// as an empty string so that it can be compared even when the driver writes nothing to it.
Answer applyTo(QCam_Handle handle, const char *settings) {
    char message[256] = "";
    // The braces matter: a braced list is evaluated from left to right, so the driver has filled
    // message before it is read for the last field. Arguments in a plain function call have no
    // such order.
    return Answer{TavikDriver_ApplySettings(handle, settings, message, sizeof message), "", message};
}

// Asks twice: once with no records to learn the count, then with exactly that many. The checks are
// EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a function
// that returns a list.
std::vector<TavikFeature> listOf(QCam_Handle handle) {
    uint32_t count = 0;
    EXPECT_EQ(TavikDriver_ListFeatures(handle, nullptr, 0, &count), qerrSuccess);
    std::vector<TavikFeature> features(count);
    uint32_t again = 0;
    EXPECT_EQ(TavikDriver_ListFeatures(handle, features.data(), count, &again), qerrSuccess);
    EXPECT_EQ(again, count);
    return features;
}

// Each feature reads back in the form its setting takes (a register the camera describes in
// hexadecimal in decimal all the same), and the text read, set again, reads back the same.
TEST(GenicamFeatures, AFeatureReadsBackAsItsSettingIsWritten) {
    loadWith(fakeCamera);
    QCam_Handle handle = openFirst();
    // The lookup the front ends use finds the three.
    const DriverExtensions *extensions = findDriverExtensions();
    // The three function pointers differ in type, so each is cast to const void * to be compared
    // in one vector, and a mismatch shows all three at once.
    EXPECT_EQ((std::vector<const void *>{reinterpret_cast<const void *>(extensions->getFeature),
                                         reinterpret_cast<const void *>(extensions->listFeatures),
                                         reinterpret_cast<const void *>(extensions->executeFeature)}),
              (std::vector<const void *>{reinterpret_cast<const void *>(&TavikDriver_GetFeature),
                                         reinterpret_cast<const void *>(&TavikDriver_ListFeatures),
                                         reinterpret_cast<const void *>(&TavikDriver_ExecuteFeature)}));
    // The rows share one camera, and a setting stays on it, so their order counts. Those without a
    // setting come first and expect what a fresh camera holds: Width reads 512 until the last row
    // makes it 256. The register's 305419896 is 0x12345678 in decimal, and 1.5e3 reads back as
    // 1500, without its exponent.
    const std::vector<feature_answers::ReadBackCase> cases = {
        {nullptr, "Width", "512"},
        {nullptr, "TriggerMode", "Off"},
        {nullptr, "TestBoolean", "false"},
        {nullptr, "TestRegister", "305419896"},
        {nullptr, "DeviceVendorName", "Aravis"},
        {nullptr, "ExposureTimeAbs", "10000"},
        {"GainRaw=3", "GainRaw", "3"},
        {"ExposureTimeAbs=2500", "ExposureTimeAbs", "2500"},
        {"ExposureTimeAbs=1.5e3", "ExposureTimeAbs", "1500"},
        {"TriggerMode=On", "TriggerMode", "On"},
        {"PixelFormat=Mono16", "PixelFormat", "Mono16"},
        {"TestBoolean=true", "TestBoolean", "true"},
        {"Width=256", "Width", "256"},
    };
    // A fatal failure inside a helper returns only from the helper. This wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(
        feature_answers::expectReadsBack(&TavikDriver_ApplySettings, &TavikDriver_GetFeature, handle, cases));
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

// Every feature the camera's description has, in its order, those its categories leave out too
// (GainRaw), but for the invisible ones (TLParamsLocked) and the nodes that only serve others.
TEST(GenicamFeatures, TheListGivesTheCamerasFeaturesWithTypeAccessRangeAndUnit) {
    loadWith(fakeCamera);
    QCam_Handle handle = openFirst();
    std::vector<TavikFeature> features = listOf(handle);
    std::map<std::string, TavikFeature> byName;
    for (const TavikFeature &feature : features) {
        // emplace leaves the map as it is when the name is already there and says so in second,
        // which is how a feature listed twice is caught.
        EXPECT_TRUE(byName.emplace(feature.name, feature).second) << feature.name << " listed twice";
    }
    const int r = tavikFeatureReadable;
    const int w = tavikFeatureWritable;
    // The range is compared even when hasRange is 0, so a feature without one must report 0 for
    // both ends. The comparison is exact: 4294967295, the largest 32-bit unsigned number, fits a
    // double without rounding.
    struct Expected {
        const char *name;
        int type;
        int access;
        int hasRange;
        double minimum;
        double maximum;
    } expected[] = {
        {"Width", tavikFeatureInteger, r | w, 1, 1, 2048},
        {"SensorWidth", tavikFeatureInteger, r, 1, 0, 4294967295.0},
        {"GainRaw", tavikFeatureInteger, r | w, 1, 0, 10},
        {"ExposureTimeAbs", tavikFeatureFloat, r | w, 1, 10, 10000000},
        {"TriggerMode", tavikFeatureEnumeration, r | w, 0, 0, 0},
        {"PixelFormat", tavikFeatureEnumeration, r | w, 0, 0, 0},
        {"TriggerSoftware", tavikFeatureCommand, w, 0, 0, 0},
        {"TestBoolean", tavikFeatureBoolean, r | w, 0, 0, 0},
        {"DeviceVendorName", tavikFeatureString, r, 0, 0, 0},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        auto found = byName.find(e.name);
        // This has to be an ASSERT, since the next line dereferences the iterator.
        ASSERT_NE(found, byName.end());
        const TavikFeature &feature = found->second;
        EXPECT_EQ((std::vector<int>{feature.type, feature.access, feature.hasRange}),
                  (std::vector<int>{e.type, e.access, e.hasRange}));
        EXPECT_EQ((std::vector<double>{feature.minimum, feature.maximum}), (std::vector<double>{e.minimum, e.maximum}));
        EXPECT_STREQ(feature.unit, "") << "the fake camera names no unit";
    }
    for (const char *absent : {"TLParamsLocked", "Root", "AcquisitionControl", "Device"}) {
        EXPECT_EQ(byName.count(absent), 0u) << absent;
    }
    // Checked on the list itself, because the map is sorted by name and has lost the camera's
    // order.
    EXPECT_STREQ(features.front().name, "DeviceVendorName") << "the description's order";
    // Fewer records than features: those filled, the count all of them.
    std::vector<TavikFeature> two(3);
    // Three records are allotted but the driver is told of two. The third is a guard whose filler
    // must survive, which shows that nothing is written past the capacity.
    memset(two.data(), 0x5a, two.size() * sizeof(TavikFeature));
    uint32_t count = 0;
    ASSERT_EQ(TavikDriver_ListFeatures(handle, two.data(), 2, &count), qerrSuccess);
    EXPECT_EQ(count, features.size());
    EXPECT_STREQ(two[1].name, features[1].name);
    EXPECT_EQ(two[2].name[0], 0x5a);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

// With TriggerMode=On and TriggerSource=Software the camera sends nothing until TriggerSoftware: a
// one-frame grab waits for it, the trigger coming from another thread while it waits, and times out
// (qerrLostSync) without one.
TEST(GenicamFeatures, TriggerSoftwareSendsTheFrameATriggeredGrabWaitsFor) {
    // The 1.4 s bounds below sit just under this timeout of 1.5 s. The grab without a trigger must
    // last longer, so it waited instead of failing at once, and the triggered one must be quicker,
    // so it did not run into the timeout.
    loadWith(std::string(fakeCamera) + ";timeout=1500");
    QCam_Handle handle = openFirst();
    ASSERT_EQ(applyTo(handle, "TriggerMode=On TriggerSource=Software").message, "");
    uint32_t imageSize = 0;
    ASSERT_EQ(QCam_GetInfo(handle, qcamInfoImageSize, &imageSize), qerrSuccess);
    auto start = std::chrono::steady_clock::now();
    Grab untriggered = grabInto(handle, imageSize);
    EXPECT_EQ(untriggered.status, qerrLostSync);
    EXPECT_GE(secondsSince(start), 1.4);

    std::atomic<bool> grabbed{false};
    std::atomic<int> refused{0};
    // The thread cannot see when the grab begins to wait, so it triggers every 100 ms until told
    // to stop. One more trigger may go out after the grab has returned, and that one must be
    // accepted too. Keep ASSERTs out of the stretch up to the join: returning early would destroy
    // a running std::thread, which ends the process.
    std::thread triggers([&] {
        while (!grabbed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            refused += executeOf(handle, "TriggerSoftware").status != qerrSuccess;
        }
    });
    start = std::chrono::steady_clock::now();
    Grab triggered = grabInto(handle, imageSize);
    // Set before the join, which would otherwise wait for ever. The join in turn comes before the
    // close, because the thread uses the handle, and before refused is read, so that the count is
    // final.
    grabbed = true;
    triggers.join();
    EXPECT_EQ(triggered.status, qerrSuccess);
    EXPECT_LT(secondsSince(start), 1.4);
    EXPECT_EQ(patternMismatches(triggered), 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
}

// Every refusal of the three, each with its status and its words; a setting the camera lacks names
// the nearest features too.
TEST(GenicamFeatures, RefusalsSayWhyAndNameTheNearestFeatures) {
    uint32_t count = 0;
    TavikFeature one{};
    // These three calls must stay ahead of loadWith, as they check the answer given while no
    // driver is loaded. The handle 1 belongs to no camera.
    EXPECT_EQ(getOf(1, "Width").status, qerrDriverNotLoaded);
    EXPECT_EQ(TavikDriver_ListFeatures(1, &one, 1, &count), qerrDriverNotLoaded);
    EXPECT_EQ(executeOf(1, "TriggerSoftware").status, qerrDriverNotLoaded);
    loadWith(fakeCamera);
    QCam_Handle handle = openFirst();
    // The calls run while the array is being built, from top to bottom, and the loop afterwards
    // only compares. "Aravis" needs 7 bytes with its terminating null, so a size of 6 is one
    // short. The same missing Gain is qerrInvalidValue when read but qerrNotSupported when set. A
    // bad handle or a null name leaves the message empty.
    struct Case {
        const char *what;
        Answer answer;
        QCam_Err status;
        const char *message;
    } cases[] = {
        {"read, no such feature", getOf(handle, "Gain"), qerrInvalidValue,
         "Gain: no such feature; nearest: GainRaw, GainAuto, GainRawRegister"},
        {"read, the standard name of an older one", getOf(handle, "ExposureTime"), qerrInvalidValue,
         "ExposureTime: no such feature; nearest: ExposureTimeAbs, ExposureTimeAbsRegister, ExposureTimeAbsConverter"},
        {"read, a command", getOf(handle, "TriggerSoftware"), qerrNotSupported,
         "TriggerSoftware: a command, which has no value"},
        {"read, a category", getOf(handle, "AcquisitionControl"), qerrNotSupported,
         "AcquisitionControl: not a feature with a value"},
        {"read, the value too long", getOf(handle, "DeviceVendorName", 6), qerrBufferTooSmall,
         "DeviceVendorName: the value does not fit in 6 bytes"},
        {"read, no camera's handle", getOf(handle + 1, "Width"), qerrInvalidValue, ""},
        {"read, a null name", getOf(handle, nullptr), qerrInvalidValue, ""},
        {"execute, no such feature", executeOf(handle, "TriggerSoft"), qerrInvalidValue,
         "TriggerSoft: no such feature; nearest: TriggerSoftware, TriggerSoftwareCommandRegister"},
        {"execute, a value feature", executeOf(handle, "TriggerMode"), qerrNotSupported, "TriggerMode: not a command"},
        {"execute, no camera's handle", executeOf(0, "TriggerSoftware"), qerrInvalidValue, ""},
        {"execute, a null name", executeOf(handle, nullptr), qerrInvalidValue, ""},
        {"set, no such feature", applyTo(handle, "GainRaw=1 Gain=2"), qerrNotSupported,
         "Gain: no such feature; nearest: GainRaw, GainAuto, GainRawRegister"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.answer.status, c.status);
        EXPECT_EQ(c.answer.message, c.message);
    }
    EXPECT_EQ(getOf(handle, "DeviceVendorName", 6).value, "") << "a value that does not fit is not cut";
    char value[8];
    // A null pointer with a size other than 0 beside it is refused, be it for the value, the
    // message or the records. listOf relies on the counterpart, null records with a capacity of 0.
    EXPECT_EQ(TavikDriver_GetFeature(handle, "Width", nullptr, 8, nullptr, 0), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_GetFeature(handle, "Width", value, sizeof value, nullptr, 8), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_ExecuteFeature(handle, "TriggerSoftware", nullptr, 8), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_ListFeatures(handle, nullptr, 1, &count), qerrInvalidValue);
    // The count is required even when there is room for records.
    EXPECT_EQ(TavikDriver_ListFeatures(handle, &one, 1, nullptr), qerrInvalidValue);
    EXPECT_EQ(TavikDriver_ListFeatures(handle + 1, &one, 1, &count), qerrInvalidValue);
    EXPECT_EQ(QCam_CloseCamera(handle), qerrSuccess);
    // The driver is still loaded after the close, so the old handle gets the answer for an unknown
    // handle, not the qerrDriverNotLoaded seen at the top.
    EXPECT_EQ(getOf(handle, "Width").status, qerrInvalidValue) << "closed";
}

}  // namespace
