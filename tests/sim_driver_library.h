// The built simulated driver as a test loads it: afresh by path, its functions bound by name.
#ifndef TAVIK_TESTS_SIM_DRIVER_LIBRARY_H
#define TAVIK_TESTS_SIM_DRIVER_LIBRARY_H

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include "driver_extensions.h"
#include "qcam_driver.h"

#ifndef TAVIK_DRIVER_PATH
#error "TAVIK_DRIVER_PATH names the simulated driver library under test"
#endif

struct Driver {
    void *library;
    QCam_Err (*loadDriver)();
    QCam_Err (*listCameras)(CameraListEntry *, uint32_t *);
    QCam_Err (*grabFrame)(QCam_Handle, CameraFrame *);
    QCam_Err (*openCamera)(int32_t, QCam_Handle *);
    QCam_Err (*getInfo)(QCam_Handle, uint32_t, uint32_t *);
    QCam_Err (*closeCamera)(QCam_Handle);
    QCam_Err (*configure)(const char *);
    QCam_Handle handle;
};

template <typename Function>
inline bool bind(void *library, const char *name, Function *function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    EXPECT_NE(*function, nullptr) << name;
    return *function != nullptr;
}

// The driver library loaded afresh with these settings, as a host has it after unloading the
// plug-in (Octave's clear) and calling it again. False when it cannot be loaded.
inline bool loadFreshDriver(const char *settings, Driver *driver) {
    setenv("QCAM_SIM", settings, 1);
    *driver = Driver{};
    driver->library = dlopen(TAVIK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (driver->library == nullptr) {
        ADD_FAILURE() << dlerror();
        return false;
    }
    return bind(driver->library, "QCam_LoadDriver", &driver->loadDriver) &&
           bind(driver->library, "QCam_ListCameras", &driver->listCameras) &&
           bind(driver->library, "QCam_GrabFrame", &driver->grabFrame) &&
           bind(driver->library, "QCam_OpenCamera", &driver->openCamera) &&
           bind(driver->library, "QCam_GetInfo", &driver->getInfo) &&
           bind(driver->library, "QCam_CloseCamera", &driver->closeCamera) &&
           bind(driver->library, "QCamSim_Configure", &driver->configure);
}

// The driver with its optional functions beside the six operations: the settings, the features, the
// stream, and the simulator's count of calls.
struct ExtendedDriver {
    Driver driver;
    TavikDriverApplySettings apply;
    TavikDriverGetFeature get;
    TavikDriverListFeatures list;
    TavikDriverExecuteFeature execute;
    TavikDriverStreamStart start;
    TavikDriverStreamQueue queue;
    TavikDriverStreamTake take;
    TavikDriverStreamStop stop;
    uint64_t (*callCount)(const char *);
};

// The driver loaded afresh, not yet QCam_LoadDriver'd.
inline bool loadExtendedDriver(const char *settings, ExtendedDriver *extended) {
    *extended = ExtendedDriver{};
    void *&library = extended->driver.library;
    return loadFreshDriver(settings, &extended->driver) &&
           bind(library, TAVIK_DRIVER_APPLY_SETTINGS_NAME, &extended->apply) &&
           bind(library, TAVIK_DRIVER_GET_FEATURE_NAME, &extended->get) &&
           bind(library, TAVIK_DRIVER_LIST_FEATURES_NAME, &extended->list) &&
           bind(library, TAVIK_DRIVER_EXECUTE_FEATURE_NAME, &extended->execute) &&
           bind(library, TAVIK_DRIVER_STREAM_START_NAME, &extended->start) &&
           bind(library, TAVIK_DRIVER_STREAM_QUEUE_NAME, &extended->queue) &&
           bind(library, TAVIK_DRIVER_STREAM_TAKE_NAME, &extended->take) &&
           bind(library, TAVIK_DRIVER_STREAM_STOP_NAME, &extended->stop) &&
           bind(library, "QCamSim_CallCount", &extended->callCount);
}

// The driver loaded, camera 1 open, with these features applied unless null.
inline bool openExtendedCamera(const char *settings, const char *features, ExtendedDriver *extended) {
    if (!loadExtendedDriver(settings, extended)) {
        return false;
    }
    EXPECT_EQ(extended->driver.loadDriver(), 0);
    EXPECT_EQ(extended->driver.openCamera(1, &extended->driver.handle), 0);
    if (features != nullptr) {
        char message[128] = "";
        EXPECT_EQ(extended->apply(extended->driver.handle, features, message, sizeof message), 0) << message;
    }
    return !testing::Test::HasFailure();
}

#endif
