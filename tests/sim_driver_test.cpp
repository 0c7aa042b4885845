// The simulated driver's injected failures as a host sees them across loads of one driver library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "qcam_driver.h"
#include "sim_driver_library.h"
#include "tavik_version.h"

namespace {

QCam_Err call(Driver *driver, const std::string &operation) {
    uint32_t value = 0;
    if (operation == "load") {
        return driver->loadDriver();
    }
    if (operation == "open") {
        return driver->openCamera(1, &driver->handle);
    }
    if (operation == "info") {
        return driver->getInfo(driver->handle, qcamInfoImageSize, &value);
    }
    if (operation == "close") {
        return driver->closeCamera(driver->handle);
    }
    return driver->configure(operation.c_str() + operation.find('=') + 1);  // "configure=SETTINGS"
}

struct Step {
    std::string operation;
    QCam_Err status;
};

// fail=op:status:N fails exactly the first N calls of op while the library stays loaded: loads
// before and after the first good one alike, each operation on its own count; a new configuration
// counts afresh.
TEST(SimDriver, FailingCallsAreTheFirstOnesOfEachOperation) {
    struct Case {
        const char *settings;
        std::vector<Step> steps;
    } cases[] = {
        {"fail=load:9:2", {{"load", 9}, {"load", 9}, {"load", 0}, {"load", 7}, {"load", 7}}},
        {"fail=load:9", {{"load", 9}, {"load", 9}, {"load", 9}}},
        {"fail=load:9:1,open:29:2,close:13:1",
         {{"load", 9}, {"load", 0}, {"open", 29}, {"open", 29}, {"open", 0}, {"close", 13}, {"open", 0}, {"close", 0}}},
        {"fail=info:1:1", {{"load", 0}, {"open", 0}, {"info", 1}, {"info", 0}, {"load", 7}, {"info", 0}}},
        // The fourth field lets that many calls work before the failing ones.
        {"fail=info:1:2:1", {{"load", 0}, {"open", 0}, {"info", 0}, {"info", 1}, {"info", 1}, {"info", 0}}},
        {"fail=open:29:1:2",
         {{"load", 0}, {"open", 0}, {"close", 0}, {"open", 0}, {"close", 0}, {"open", 29}, {"open", 0}}},
        {"fail=load:5:1",
         {{"load", 5}, {"load", 0}, {"load", 7}, {"configure=fail=load:6:1", 0}, {"load", 6}, {"load", 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        Driver driver;
        if (!loadFreshDriver(c.settings, &driver)) {
            continue;
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(call(&driver, c.steps[i].operation), c.steps[i].status)
                << "call " << i + 1 << ": " << c.steps[i].operation;
        }
        dlclose(driver.library);
    }
}

// A failing grab with tornbytes writes that many leading bytes (255 each, no more than the frame and
// the buffer) and the geometry, the rest as it was, and still answers its status; without a failure
// tornbytes changes nothing. Every call is counted for QCamSim_CallCount, failed ones too.
TEST(SimDriver, AFailedGrabTearsTheFrameAndCallsAreCounted) {
    Driver driver;
    if (!loadFreshDriver("width=4;height=2;bits=8;pattern=index;tornbytes=3;fail=grab:15:1", &driver)) {
        return;
    }
    uint64_t (*callCount)(const char *) = nullptr;
    ASSERT_TRUE(bind(driver.library, "QCamSim_CallCount", &callCount));
    ASSERT_EQ(driver.loadDriver(), qerrSuccess);
    ASSERT_EQ(call(&driver, "open"), qerrSuccess);
    unsigned char pixels[8] = {0};
    CameraFrame frame{};
    frame.pBuffer = pixels;
    frame.bufferSize = sizeof pixels;
    EXPECT_EQ(driver.grabFrame(driver.handle, &frame), qerrCameraFault);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 8), (std::vector<unsigned char>{255, 255, 255, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{frame.width, frame.height, frame.bits, frame.frameNumber}),
              (std::vector<int>{4, 2, 8, 0}));
    EXPECT_EQ(driver.grabFrame(driver.handle, &frame), qerrSuccess);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 8), (std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(call(&driver, "close"), qerrSuccess);
    EXPECT_EQ((std::vector<uint64_t>{callCount("load"), callCount("open"), callCount("grab"), callCount("close"),
                                     callCount("other")}),
              (std::vector<uint64_t>{1, 1, 2, 1, 0}));
    dlclose(driver.library);
}

// Cameras told apart: their ids and uniqueIds as set, the list position in the pixel just right of
// the white square, and frame numbers and time stamps that count every grab of the process.
TEST(SimDriver, CamerasAreToldApartByIdUniqueIdAndPicture) {
    Driver driver;
    ASSERT_TRUE(loadFreshDriver("cameras=3;cameraids=30,20;uniqueids=7,-8;width=16;height=8;bits=8;fail=grab:18:1:1",
                                &driver));
    ASSERT_EQ(driver.loadDriver(), 0);
    CameraListEntry list[qcamListCapacity] = {};
    uint32_t count = qcamListCapacity;
    ASSERT_EQ(driver.listCameras(list, &count), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ((std::vector<int32_t>{list[0].cameraId, list[1].cameraId, list[2].cameraId}),
              (std::vector<int32_t>{30, 20, 3}));
    EXPECT_EQ((std::vector<int32_t>{list[0].uniqueId, list[1].uniqueId, list[2].uniqueId}),
              (std::vector<int32_t>{7, -8, 170002}));
    QCam_Handle handle = 0;
    EXPECT_EQ(driver.openCamera(1, &handle), 11) << "1 is no listed camera's id";

    struct Grab {
        int32_t cameraId;
        QCam_Err status;
        uint8_t position;
        uint16_t frameNumber;
    } grabs[] = {{20, 0, 1, 1}, {3, 18, 0, 0}, {3, 0, 2, 3}, {30, 0, 0, 4}};
    for (const Grab &grab : grabs) {
        SCOPED_TRACE(grab.cameraId);
        ASSERT_EQ(driver.openCamera(grab.cameraId, &handle), 0);
        uint8_t pixels[16 * 8] = {};
        CameraFrame frame{};
        frame.pBuffer = pixels;
        frame.bufferSize = sizeof pixels;
        EXPECT_EQ(driver.grabFrame(handle, &frame), grab.status);
        if (grab.status == 0) {
            // The square is 16/8 = 2 pixels wide and 8/8 = 1 row high.
            EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2]}), (std::vector<int>{255, 255, grab.position}));
            EXPECT_NE(pixels[16 + 2], grab.position) << "only the square's rows carry the position";
            EXPECT_EQ(frame.frameNumber, grab.frameNumber);
            EXPECT_EQ(frame.timeStamp, 50 * grab.frameNumber);
        }
        EXPECT_EQ(driver.closeCamera(handle), 0);
    }
    dlclose(driver.library);
}

TEST(SimDriver, DelaysMakeOpenGrabAndCloseTakeAtLeastThatLong) {
    Driver driver;
    ASSERT_TRUE(loadFreshDriver("width=2;height=2;bits=8;openms=40;grabms=30;closems=20", &driver));
    ASSERT_EQ(driver.loadDriver(), 0);
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    QCam_Handle handle = 0;
    Clock::time_point start = Clock::now();
    ASSERT_EQ(driver.openCamera(1, &handle), 0);
    EXPECT_GE(since(start), 40);
    uint8_t pixels[4];
    CameraFrame frame{};
    frame.pBuffer = pixels;
    frame.bufferSize = sizeof pixels;
    start = Clock::now();
    EXPECT_EQ(driver.grabFrame(handle, &frame), 0);
    EXPECT_GE(since(start), 30);
    start = Clock::now();
    EXPECT_EQ(driver.closeCamera(handle), 0);
    EXPECT_GE(since(start), 20);
    dlclose(driver.library);
}

}  // namespace

namespace {

// The optional name, under the lookup's name, readable before the load: what every front end shows.
TEST(SimDriver, NamesItselfSimulated) {
    void *library = dlopen(TAVIK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char *(*driverName)(void) = nullptr;
    if (bind(library, "TavikDriver_Name", &driverName)) {
        EXPECT_EQ(std::string(driverName()), "tavik_grab simulated camera driver " TAVIK_VERSION_TEXT);
    }
    dlclose(library);
}

}  // namespace

namespace {

typedef QCam_Err (*ApplySettings)(QCam_Handle, const char *, char *, uint32_t);

struct Applied {
    QCam_Err status;
    std::string message;
};

Applied applyTo(ApplySettings apply, QCam_Handle handle, const char *settings) {
    char message[128];
    memset(message, 'z', sizeof message);
    Applied applied{apply(handle, settings, message, sizeof message), ""};
    applied.message = message;
    return applied;
}

std::vector<uint8_t> grabOf(Driver *driver, QCam_Handle handle) {
    std::vector<uint8_t> pixels(16 * 16);
    CameraFrame frame{};
    frame.pBuffer = pixels.data();
    frame.bufferSize = static_cast<uint32_t>(pixels.size());
    EXPECT_EQ(driver->grabFrame(handle, &frame), 0);
    return pixels;
}

// The rule: every pixel of the ramp and its bands is the default picture's times Gain x ExposureTime /
// 10000 us, rounded down and clipped at 2^bits - 2; the square and the position stay as they are.
void expectScaled(const std::vector<uint8_t> &plain, const std::vector<uint8_t> &scaled, double scale) {
    for (size_t k = 0; k < plain.size(); ++k) {
        bool squareRow = k < 16 * 2;  // the square's 2 rows: 2 pixels of 255 and the position
        size_t x = k % 16;
        if (squareRow && x <= 2) {
            EXPECT_EQ(scaled[k], plain[k]) << k;
            continue;
        }
        double expected = std::min(254.0, std::floor(plain[k] * scale));
        EXPECT_EQ(scaled[k], expected) << "pixel " << k << " of " << static_cast<int>(plain[k]) << " at " << scale;
    }
}

}  // namespace

TEST(SimDriver, ExposureTimeAndGainScaleTheRampAndStayOnTheCamera) {
    Driver driver;
    ASSERT_TRUE(loadFreshDriver("cameras=2;width=16;height=16;bits=8", &driver));
    ApplySettings apply = nullptr;
    ASSERT_TRUE(bind(driver.library, "TavikDriver_ApplySettings", &apply));
    QCam_Handle handle = 0;
    EXPECT_EQ(applyTo(apply, 1, "Gain=2").status, qerrDriverNotLoaded);
    ASSERT_EQ(driver.loadDriver(), 0);
    EXPECT_EQ(applyTo(apply, 1, "Gain=2").status, qerrInvalidValue) << "no camera is open";
    ASSERT_EQ(driver.openCamera(1, &handle), 0);
    const std::vector<uint8_t> plain = grabOf(&driver, handle);

    struct Step {
        const char *settings;
        QCam_Err status;
        std::string message;
        double scaleAfter;
    } steps[] = {
        {"Gain=2", 0, "", 2.0},
        {"ExposureTime=5000  Gain=3", 0, "", 1.5},
        {"", 0, "", 1.5},
        {"Gain=0.5 GainRaw=1 Gain=4", qerrNotSupported, "GainRaw: no such feature; nearest: Gain", 0.25},  // the first stays set
        {"Gain=101", qerrInvalidValue, "Gain=101: expected a number from 0 to 100", 0.25},
        {"ExposureTime=0", qerrInvalidValue, "ExposureTime=0: expected microseconds from 1 to 10000000", 0.25},
        {"Gain=2x", qerrInvalidValue, "Gain=2x: expected a number from 0 to 100", 0.25},
        // Numbers in decimal only: strtod's other forms are refused as malformed.
        {"Gain=0x10", qerrInvalidValue, "Gain=0x10: expected a number from 0 to 100", 0.25},
        {"Gain=010", qerrInvalidValue, "Gain=010: expected a number from 0 to 100", 0.25},
        {"ExposureTime=0x1p13", qerrInvalidValue, "ExposureTime=0x1p13: expected microseconds from 1 to 10000000",
         0.25},
        {"Gain=+2", qerrInvalidValue, "Gain=+2: expected a number from 0 to 100", 0.25},
        {"Gain=.5", qerrInvalidValue, "Gain=.5: expected a number from 0 to 100", 0.25},
        {"Gain=INF", qerrInvalidValue, "Gain=INF: expected a number from 0 to 100", 0.25},
        {"ExposureTime=1E4 Gain=25e-2", 0, "", 0.25},
        {"Gain", qerrInvalidValue, "Gain: not NAME=VALUE", 0.25},
        {"gain=2", qerrNotSupported, "gain: no such feature; nearest: Gain", 0.25},
        // An enumeration's entries by their exact names; a command is executed, never set.
        {"TriggerMode=Off Gain=0.5 Gain=0.25", 0, "", 0.25},
        {"TriggerMode=on", qerrInvalidValue, "TriggerMode=on: expected Off or On", 0.25},
        {"TriggerSoftware=1", qerrNotSupported, "TriggerSoftware=1: a command, executed rather than set", 0.25},
        {"ExposureTime=20000 Gain=0.0625", 0, "", 0.125},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.settings);
        Applied applied = applyTo(apply, handle, step.settings);
        EXPECT_EQ(applied.status, step.status);
        EXPECT_EQ(applied.message, step.message);
        expectScaled(plain, grabOf(&driver, handle), step.scaleAfter);
    }
    // Kept across the close, for that camera only, until the library is loaded afresh.
    EXPECT_EQ(driver.closeCamera(handle), 0);
    ASSERT_EQ(driver.openCamera(1, &handle), 0);
    expectScaled(plain, grabOf(&driver, handle), 0.125);
    EXPECT_EQ(driver.closeCamera(handle), 0);
    ASSERT_EQ(driver.openCamera(2, &handle), 0);
    std::vector<uint8_t> second = grabOf(&driver, handle);
    EXPECT_EQ((std::vector<int>{second[2], second[18]}), (std::vector<int>{1, 1})) << "the second camera's position";
    second[2] = second[18] = 0;
    EXPECT_EQ(second, plain);
    EXPECT_EQ(applyTo(apply, handle, nullptr).status, qerrInvalidValue);
    EXPECT_EQ(apply(handle, "Gain=2", nullptr, 0), 0) << "no room for a message is no fault";
    EXPECT_EQ(driver.closeCamera(handle), 0);
    dlclose(driver.library);
}

// Clipped one below the square, at any depth: no scaled pixel reaches full scale.
TEST(SimDriver, ScaledPixelsAreClippedBelowTheSquare) {
    Driver driver;
    ASSERT_TRUE(loadFreshDriver("width=64;height=16;bits=12", &driver));
    ApplySettings apply = nullptr;
    ASSERT_TRUE(bind(driver.library, "TavikDriver_ApplySettings", &apply));
    ASSERT_EQ(driver.loadDriver(), 0);
    QCam_Handle handle = 0;
    ASSERT_EQ(driver.openCamera(1, &handle), 0);
    ASSERT_EQ(applyTo(apply, handle, "Gain=100").status, 0);
    std::vector<uint16_t> pixels(64 * 16);
    CameraFrame frame{};
    frame.pBuffer = pixels.data();
    frame.bufferSize = static_cast<uint32_t>(pixels.size() * 2);
    ASSERT_EQ(driver.grabFrame(handle, &frame), 0);
    EXPECT_EQ(pixels[0], 4095);
    EXPECT_EQ(pixels[64 * 14 + 63], 4094);
    EXPECT_EQ(pixels[64 * 14], 0) << "a ramp's zero stays zero";
    EXPECT_EQ(pixels[64 * 15], 4094) << "a band's quarter scale, times 100";
    EXPECT_EQ(driver.closeCamera(handle), 0);
    dlclose(driver.library);
}

// The build for a driver with the six operations only really lacks the optional exports, which the
// full build has.
TEST(SimDriver, SixOperationsBuildHasNoOptionalFunctions) {
    void *library = dlopen(TAVIK_SIX_OPERATIONS_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void *full = dlopen(TAVIK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(full, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "QCam_LoadDriver"), nullptr);
    for (const char *name : {"TavikDriver_ApplySettings", "TavikDriver_Name", "TavikDriver_StreamStart",
                             "TavikDriver_StreamQueue", "TavikDriver_StreamTake", "TavikDriver_StreamStop",
                             "TavikDriver_GetFeature", "TavikDriver_ListFeatures", "TavikDriver_ExecuteFeature"}) {
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
        EXPECT_NE(dlsym(full, name), nullptr) << name;
    }
    dlclose(full);
    dlclose(library);
}
