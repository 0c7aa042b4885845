// A QCamDriver over Aravis: the six driver operations for GigE Vision, USB3 Vision and Aravis' fake cameras.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <arv.h>

#include "genicam_acquisition.h"
#include "genicam_cameras.h"
#include "genicam_gvcp.h"
#include "genicam_settings.h"
#include "genicam_stream.h"
#include "driver_extensions.h"
#include "genicam_state.h"
#include "qcam_driver.h"
#include "tavik_version.h"

static_assert(ARV_DEVICE_ERROR_NOT_CONNECTED == 2 && ARV_DEVICE_ERROR_TRANSFER_ERROR == 4 &&
                  ARV_DEVICE_ERROR_TIMEOUT == 5 && ARV_DEVICE_ERROR_NOT_FOUND == 6 &&
                  ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED == 17,
              "the status table reads Aravis' device errors by these values");
static_assert(ARV_BUFFER_STATUS_UNKNOWN == -1, "errorCode of a frame whose buffer never came back");

DriverState genicamState;

int32_t genicamStatusOf(GenicamFailure step, const GError *error) {
    return genicamStatusForError(step, error != nullptr && error->domain == ARV_DEVICE_ERROR, error ? error->code : -1);
}

namespace {

bool offersPixelFormat(ArvCamera *camera, const char *name, GError **error) {
    guint count = 0;
    const char **names = arv_camera_dup_available_pixel_formats_as_strings(camera, &count, error);
    if (names == nullptr) {
        return false;
    }
    bool offered = false;
    for (guint i = 0; i < count; ++i) {
        offered = offered || (names[i] != nullptr && strcmp(names[i], name) == 0);
    }
    g_free(names);  // the strings belong to the camera's description
    return offered;
}

// Called on Aravis' heartbeat thread: the open's flag, read by the caller's thread at its next call.
void onControlLost(ArvDevice *, gpointer record) {
    __atomic_store_n(&static_cast<CameraRecord *>(record)->controlLost, 1, __ATOMIC_RELEASE);
}

// A GigE Vision camera that another program holds, by its own word: asked before connecting, since
// Aravis' connection to it waits seconds for the control it cannot have.
bool heldElsewhere(const CameraRecord &record) {
    GvcpBootstrap bootstrap{};
    return record.cameraType == genicamCameraTypeGigEVision && record.address[0] != '\0' &&
           gvcpReadBootstrap(record.address, 100, &bootstrap) == gvcpAnswered && (bootstrap.privilege & 0x3u) != 0;
}

// A GigE Vision camera that another program controls lets us connect but refuses every change.
bool controlRefused(ArvCamera *camera) {
    ArvDevice *device = arv_camera_get_device(camera);
    return ARV_IS_GV_DEVICE(device) && !arv_gv_device_is_controller(ARV_GV_DEVICE(device));
}

}  // namespace

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API QCam_LoadDriver(void) {
    DriverState &state = genicamState;
    if (state.loaded) {
        return qerrDriverAlreadyLoaded;
    }
    GenicamSettings settings;
    char error[genicamSettingsErrorSize];
    if (!parseGenicamSettings(getenv("QCAM_GENICAM"), &settings, error, sizeof error)) {
        fprintf(stderr, "QCamDriver (GenICam): QCAM_GENICAM: %s\n", error);
        return qerrBadSettings;
    }
    state = DriverState{};
    state.settings = settings;
    state.loaded = true;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    if (!genicamState.loaded) {
        return qerrDriverNotLoaded;
    }
    if (list == nullptr || count == nullptr) {
        return qerrInvalidValue;
    }
    return genicamListCameras(list, count);
}

QCAM_EXPORT QCam_Err QCAM_API QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle) {
    DriverState &state = genicamState;
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (handle == nullptr) {
        return qerrInvalidValue;
    }
    if (cameraId < 1 || static_cast<uint32_t>(cameraId) > state.cameraCount) {
        return qerrInvalidCameraId;
    }
    CameraRecord &record = state.cameras[cameraId - 1];
    if (record.camera != nullptr) {
        return qerrBusy;  // this process holds it already; qerrAccessDenied is another program's hold
    }
    if (heldElsewhere(record)) {
        return qerrAccessDenied;
    }
    GError *error = nullptr;
    ArvCamera *camera = genicamConnect(record, &error);
    if (camera == nullptr) {
        QCam_Err status = genicamStatusOf(genicamFailOpen, error);
        g_clear_error(&error);
        return status;
    }
    if (controlRefused(camera)) {
        g_object_unref(camera);
        return qerrAccessDenied;
    }
    const char *pixelFormat = state.settings.pixelFormat;
    if (pixelFormat[0] != '\0') {
        bool offered = offersPixelFormat(camera, pixelFormat, &error);
        if (offered) {
            arv_camera_set_pixel_format_from_string(camera, pixelFormat, &error);
        }
        if (error != nullptr || !offered) {
            QCam_Err status = error != nullptr ? genicamStatusOf(genicamFailOpen, error) : qerrNotSupported;
            g_clear_error(&error);
            g_object_unref(camera);
            return status;
        }
    }
    record.camera = camera;
    record.stream = nullptr;
    record.inSeries = false;
    record.run = StreamRun{};
    record.gone = false;
    record.controlLost = 0;
    record.lostHandler = g_signal_connect(arv_camera_get_device(camera), "control-lost", G_CALLBACK(onControlLost), &record);
    *handle = static_cast<QCam_Handle>(cameraId);
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    if (!genicamState.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = genicamOpenRecord(handle);
    if (record == nullptr || value == nullptr) {
        return qerrInvalidValue;
    }
    if (key != qcamInfoImageSize) {
        return qerrNotSupported;
    }
    if (genicamCameraGone(record)) {
        return qerrUnplugged;
    }
    GError *error = nullptr;
    guint payload = arv_camera_get_payload(record->camera, &error);
    if (error != nullptr) {
        QCam_Err status = genicamStatusOf(genicamFailControl, error);
        g_clear_error(&error);
        record->gone = status == qerrUnplugged;
        return status;
    }
    *value = payload;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    if (!genicamState.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = genicamOpenRecord(handle);
    if (record == nullptr || frame == nullptr || frame->pBuffer == nullptr) {
        return qerrInvalidValue;
    }
    if (record->run.running) {
        return qerrBusy;  // the camera is streaming into the caller's buffers
    }
    return genicamGrab(record, frame);
}

QCAM_EXPORT QCam_Err QCAM_API QCam_CloseCamera(QCam_Handle handle) {
    if (!genicamState.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = genicamOpenRecord(handle);
    if (record == nullptr) {
        return qerrInvalidValue;
    }
    // A camera gone costs Aravis' own waits here (its end of the stream, its release of control), no
    // more: one that stopped answering since the last call is spared the acquisition mode's restore.
    g_signal_handler_disconnect(arv_camera_get_device(record->camera), record->lostHandler);
    if (record->run.running) {
        genicamEndStream(record);
    }
    if (record->inSeries && record->layout.switched) {
        genicamCheckGone(record);
    }
    genicamEndSeries(record);
    g_object_unref(record->camera);
    record->camera = nullptr;
    return qerrSuccess;
}

// The Aravis named is the one the driver was built against.
QCAM_EXPORT const char *QCAM_API TavikDriver_Name(void) {
    return "tavik_grab GenICam driver " TAVIK_VERSION_TEXT " over Aravis " ARAVIS_VERSION;
}
static_assert(sizeof(TavikDriverName{&TavikDriver_Name}) > 0, "TavikDriver_Name has the lookup's type");

}  // extern "C"
