// The simulated driver's injected failures as a host sees them across loads of one driver library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qcam_driver.h"

#ifndef TAVIK_DRIVER_PATH
#error "TAVIK_DRIVER_PATH names the simulated driver library under test"
#endif

namespace {

struct Driver {
    void *library;
    QCam_Err (*loadDriver)();
    QCam_Err (*openCamera)(int32_t, QCam_Handle *);
    QCam_Err (*getInfo)(QCam_Handle, uint32_t, uint32_t *);
    QCam_Err (*closeCamera)(QCam_Handle);
    QCam_Err (*configure)(const char *);
    QCam_Handle handle;
};

template <typename Function>
bool bind(void *library, const char *name, Function *function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    EXPECT_NE(*function, nullptr) << name;
    return *function != nullptr;
}

// The driver library loaded afresh with these settings, as a host has it after unloading the
// plug-in (Octave's clear) and calling it again. False when it cannot be loaded.
bool loadFreshDriver(const char *settings, Driver *driver) {
    setenv("QCAM_SIM", settings, 1);
    *driver = Driver{};
    driver->library = dlopen(TAVIK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (driver->library == nullptr) {
        ADD_FAILURE() << dlerror();
        return false;
    }
    return bind(driver->library, "QCam_LoadDriver", &driver->loadDriver) &&
           bind(driver->library, "QCam_OpenCamera", &driver->openCamera) &&
           bind(driver->library, "QCam_GetInfo", &driver->getInfo) &&
           bind(driver->library, "QCam_CloseCamera", &driver->closeCamera) &&
           bind(driver->library, "QCamSim_Configure", &driver->configure);
}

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

}  // namespace
