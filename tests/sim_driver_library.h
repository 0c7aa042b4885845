// The built simulated driver as a test loads it: afresh by path, its functions bound by name.
#ifndef TAVIK_TESTS_SIM_DRIVER_LIBRARY_H
#define TAVIK_TESTS_SIM_DRIVER_LIBRARY_H

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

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

#endif
