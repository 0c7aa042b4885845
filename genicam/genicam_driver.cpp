// A QCamDriver over Aravis: the six driver operations for GigE Vision, USB3 Vision and Aravis' fake cameras.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arv.h>

#include "genicam_open_camera.h"
#include "genicam_settings.h"
#include "qcam_driver.h"

namespace {

enum {
    maxCameras = 32,          // cameras the driver can name in one process
    cameraKeySize = 128,
    gvcpPort = 3956
};

static_assert(ARV_DEVICE_ERROR_NOT_CONNECTED == 2 && ARV_DEVICE_ERROR_TRANSFER_ERROR == 4 &&
                  ARV_DEVICE_ERROR_TIMEOUT == 5 && ARV_DEVICE_ERROR_NOT_FOUND == 6 &&
                  ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED == 17,
              "the status table reads Aravis' device errors by these values");
static_assert(ARV_BUFFER_STATUS_UNKNOWN == -1, "errorCode of a frame whose buffer never came back");

// A camera the driver has listed: its place in this table is its cameraId (index + 1), and, while it
// is open, its handle, so that ids stay the same for the process however often the list is asked.
struct CameraRecord {
    char key[cameraKeySize];  // what makes two listings the same camera
    char deviceId[cameraKeySize];
    char address[genicamAddressTextSize];
    bool byAddress;
    int32_t cameraType;
    int32_t uniqueId;
    ArvCamera *camera;  // non-null while open
    ArvStream *stream;  // kept from a grab whose frame came back whole, for the next grab; or null
};

struct DriverState {
    bool loaded;
    GenicamSettings settings;
    uint32_t cameraCount;
    CameraRecord cameras[maxCameras];
};

DriverState state;

int32_t cameraTypeOf(const char *protocol) {
    if (protocol != nullptr && strcmp(protocol, "GigEVision") == 0) {
        return genicamCameraTypeGigEVision;
    }
    if (protocol != nullptr && strcmp(protocol, "USB3Vision") == 0) {
        return genicamCameraTypeUSB3Vision;
    }
    return genicamCameraTypeFake;
}

// The camera of this key, added when new; -1 when the table is full.
int recordFor(const char *key) {
    for (uint32_t index = 0; index < state.cameraCount; ++index) {
        if (strcmp(state.cameras[index].key, key) == 0) {
            return static_cast<int>(index);
        }
    }
    if (state.cameraCount == maxCameras) {
        return -1;
    }
    CameraRecord &record = state.cameras[state.cameraCount];
    record = CameraRecord{};
    snprintf(record.key, sizeof record.key, "%s", key);
    return static_cast<int>(state.cameraCount++);
}

CameraRecord *openCamera(QCam_Handle handle) {
    if (handle == 0 || handle > state.cameraCount || state.cameras[handle - 1].camera == nullptr) {
        return nullptr;
    }
    return &state.cameras[handle - 1];
}

int32_t statusOf(GenicamFailure step, const GError *error) {
    return genicamStatusForError(step, error != nullptr && error->domain == ARV_DEVICE_ERROR, error ? error->code : -1);
}

// The local address that the system routes to the camera: a UDP socket's connect sends nothing.
bool localAddressFor(const char *address, char *local, size_t localSize) {
    int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (socketFd < 0) {
        return false;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(gvcpPort);
    bool found = inet_pton(AF_INET, address, &remote.sin_addr) == 1 &&
                 connect(socketFd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
    sockaddr_in mine{};
    socklen_t mineSize = sizeof mine;
    found = found && getsockname(socketFd, reinterpret_cast<sockaddr *>(&mine), &mineSize) == 0 &&
            inet_ntop(AF_INET, &mine.sin_addr, local, static_cast<socklen_t>(localSize)) != nullptr;
    close(socketFd);
    return found;
}

// A camera named by address is reached directly, with no discovery: nothing is sent but to it.
ArvCamera *newCameraAt(const char *address, GError **error) {
    char local[INET_ADDRSTRLEN];
    if (!localAddressFor(address, local, sizeof local)) {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_NOT_FOUND, "no route to %s", address);
        return nullptr;
    }
    GInetAddress *interfaceAddress = g_inet_address_new_from_string(local);
    GInetAddress *deviceAddress = g_inet_address_new_from_string(address);
    ArvDevice *device = nullptr;
    if (interfaceAddress != nullptr && deviceAddress != nullptr) {
        device = arv_gv_device_new(interfaceAddress, deviceAddress, error);
    } else {
        g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_INVALID_PARAMETER, "bad address %s", address);
    }
    if (interfaceAddress != nullptr) {
        g_object_unref(interfaceAddress);
    }
    if (deviceAddress != nullptr) {
        g_object_unref(deviceAddress);
    }
    if (device == nullptr) {
        return nullptr;
    }
    ArvCamera *camera = arv_camera_new_with_device(device, error);
    g_object_unref(device);
    return camera;
}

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

void fillFromRegion(CameraFrame *frame, uint32_t pixelFormat, PixelFormatInfo info, gint width, gint height) {
    frame->format = static_cast<int32_t>(pixelFormat);
    frame->width = width;
    frame->height = height;
    frame->size = static_cast<int32_t>(static_cast<int64_t>(width) * height);
    frame->bits = info.bits;
}

QCam_Err takeStatus(GError **error) {
    QCam_Err status = statusOf(genicamFailControl, *error);
    g_clear_error(error);
    return status;
}

// The frame as the camera describes it before the grab: what the record says when no whole frame came.
struct FrameLayout {
    uint32_t pixelFormat;
    PixelFormatInfo info;
    gint width;
    gint height;
};

// Ends the camera's stream: a buffer of the caller's still in it goes with it.
void dropStream(CameraRecord *record) {
    if (record->stream != nullptr) {
        g_object_unref(record->stream);
        record->stream = nullptr;
    }
}

// One frame straight into the caller's buffer. A stream costs tens of milliseconds to make and to end,
// more than a frame period of a fast camera, so a series keeps one: it is kept for the next grab only
// when the caller's buffer came back whole, so that Aravis then holds nothing of it and nothing of a
// broken frame can reach the next buffer. Any other outcome ends the stream, and the buffer with it.
QCam_Err acquireInto(CameraRecord *record, CameraFrame *frame, const FrameLayout &layout) {
    ArvCamera *camera = record->camera;
    GError *error = nullptr;
    if (record->stream == nullptr) {
        record->stream = arv_camera_create_stream(camera, nullptr, nullptr, &error);
        if (record->stream == nullptr) {
            return takeStatus(&error);
        }
    }
    ArvStream *stream = record->stream;
    arv_stream_push_buffer(stream, arv_buffer_new(frame->bufferSize, frame->pBuffer));
    arv_camera_start_acquisition(camera, &error);
    if (error != nullptr) {
        dropStream(record);
        return takeStatus(&error);
    }
    ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, static_cast<guint64>(state.settings.timeoutMs) * 1000);
    arv_camera_stop_acquisition(camera, &error);
    QCam_Err stopStatus = error != nullptr ? takeStatus(&error) : QCam_Err{qerrSuccess};

    fillFromRegion(frame, layout.pixelFormat, layout.info, layout.width, layout.height);
    frame->frameNumber = 0;
    frame->timeStamp = 0;
    frame->bayerPattern = 0;  // GenICam names Bayer layouts in the pixel format, which the table refuses
    frame->errorCode = ARV_BUFFER_STATUS_UNKNOWN;  // no buffer came back: Aravis has no status to give
    bool whole = false;
    if (buffer != nullptr) {
        ArvBufferStatus bufferStatus = arv_buffer_get_status(buffer);
        frame->errorCode = bufferStatus;
        frame->frameNumber = static_cast<uint16_t>(arv_buffer_get_frame_id(buffer) & 0xffffu);
        frame->timeStamp = static_cast<int32_t>(static_cast<uint32_t>((arv_buffer_get_timestamp(buffer) / 1000000u) & 0xffffffffu));
        if (bufferStatus == ARV_BUFFER_STATUS_SUCCESS &&
            arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
            uint32_t arrivedFormat = arv_buffer_get_image_pixel_format(buffer);
            PixelFormatInfo arrived = genicamPixelFormatInfo(arrivedFormat);
            gint arrivedWidth = arv_buffer_get_image_width(buffer);
            gint arrivedHeight = arv_buffer_get_image_height(buffer);
            uint64_t bytes = static_cast<uint64_t>(arrivedWidth > 0 ? arrivedWidth : 0) *
                             static_cast<uint64_t>(arrivedHeight > 0 ? arrivedHeight : 0) * arrived.bytesPerPixel;
            whole = arrived.bits != 0 && arrivedWidth > 0 && arrivedHeight > 0 && bytes <= frame->bufferSize;
            if (whole) {
                fillFromRegion(frame, arrivedFormat, arrived, arrivedWidth, arrivedHeight);
            }
        }
        g_object_unref(buffer);
    }
    if (!whole || stopStatus != qerrSuccess) {
        dropStream(record);
    }
    if (stopStatus != qerrSuccess) {
        return stopStatus;
    }
    return whole ? QCam_Err{qerrSuccess} : QCam_Err{qerrLostSync};
}

}  // namespace

ArvCamera *genicamCameraForFeatures(QCam_Handle handle, QCam_Err *status) {
    CameraRecord *record = state.loaded ? openCamera(handle) : nullptr;
    if (record == nullptr) {
        *status = state.loaded ? qerrInvalidValue : qerrDriverNotLoaded;
        return nullptr;
    }
    dropStream(record);
    *status = qerrSuccess;
    return record->camera;
}

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API QCam_LoadDriver(void) {
    if (state.loaded) {
        return qerrDriverAlreadyLoaded;
    }
    GenicamSettings settings;
    char error[genicamSettingsErrorSize];
    if (!parseGenicamSettings(getenv("QCAM_GENICAM"), &settings, error, sizeof error)) {
        fprintf(stderr, "QCamDriver (GenICam): QCAM_GENICAM: %s\n", error);
        return qerrBadSettings;
    }
    for (int i = 0; i < genicamInterfaceCount; ++i) {
        if (settings.interfaceEnabled[i]) {
            arv_enable_interface(genicamInterfaceNames[i]);
        } else {
            arv_disable_interface(genicamInterfaceNames[i]);
        }
    }
    state = DriverState{};
    state.settings = settings;
    state.loaded = true;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_ListCameras(CameraListEntry *list, uint32_t *count) {
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    if (list == nullptr || count == nullptr) {
        return qerrInvalidValue;
    }
    int listed[maxCameras];
    uint32_t listedCount = 0;
    const GenicamSettings &settings = state.settings;
    // Cameras named by address first, unprobed: one that has gone fails at the open, with a status.
    for (uint32_t a = 0; a < settings.addressCount; ++a) {
        char key[cameraKeySize];
        snprintf(key, sizeof key, "address %s", settings.addresses[a]);
        int index = recordFor(key);
        if (index < 0) {
            break;
        }
        CameraRecord &record = state.cameras[index];
        if (!record.byAddress) {
            record.byAddress = true;
            memcpy(record.address, settings.addresses[a], sizeof record.address);
            record.cameraType = genicamCameraTypeGigEVision;
            record.uniqueId = genicamUniqueId(settings.addresses[a]);
        }
        bool seen = false;
        for (uint32_t i = 0; i < listedCount; ++i) {
            seen = seen || listed[i] == index;
        }
        if (!seen) {
            listed[listedCount++] = index;
        }
    }
    bool anyInterface = false;
    for (int i = 0; i < genicamInterfaceCount; ++i) {
        anyInterface = anyInterface || settings.interfaceEnabled[i];
    }
    if (anyInterface) {
        arv_update_device_list();
        unsigned int devices = arv_get_n_devices();
        for (unsigned int d = 0; d < devices && listedCount < maxCameras; ++d) {
            const char *deviceId = arv_get_device_id(d);
            const char *protocol = arv_get_device_protocol(d);
            const char *address = arv_get_device_address(d);
            if (deviceId == nullptr) {
                continue;
            }
            int32_t type = cameraTypeOf(protocol);
            bool addressed = false;
            for (uint32_t a = 0; a < settings.addressCount && type == genicamCameraTypeGigEVision; ++a) {
                addressed = addressed || (address != nullptr && strcmp(address, settings.addresses[a]) == 0);
            }
            if (addressed) {
                continue;  // already listed by its address
            }
            char key[cameraKeySize];
            snprintf(key, sizeof key, "device %s", deviceId);
            int index = recordFor(key);
            if (index < 0) {
                break;
            }
            CameraRecord &record = state.cameras[index];
            snprintf(record.deviceId, sizeof record.deviceId, "%s", deviceId);
            record.cameraType = type;
            const char *serial = arv_get_device_serial_nbr(d);
            record.uniqueId = genicamUniqueId(serial != nullptr && serial[0] != '\0' ? serial : deviceId);
            listed[listedCount++] = index;
        }
    }
    uint32_t written = listedCount < *count ? listedCount : *count;
    for (uint32_t i = 0; i < written; ++i) {
        const CameraRecord &record = state.cameras[listed[i]];
        CameraListEntry entry{};
        entry.cameraId = listed[i] + 1;
        entry.cameraType = record.cameraType;
        entry.uniqueId = record.uniqueId;
        entry.isOpen = record.camera != nullptr ? 1 : 0;
        list[i] = entry;
    }
    *count = written;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_OpenCamera(int32_t cameraId, QCam_Handle *handle) {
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
        return qerrBusy;  // this process holds it already; qerrAccessDenied is Aravis' refusal alone
    }
    GError *error = nullptr;
    ArvCamera *camera = record.byAddress ? newCameraAt(record.address, &error) : arv_camera_new(record.deviceId, &error);
    if (camera == nullptr) {
        QCam_Err status = statusOf(genicamFailOpen, error);
        g_clear_error(&error);
        return status;
    }
    const char *pixelFormat = state.settings.pixelFormat;
    if (pixelFormat[0] != '\0') {
        bool offered = offersPixelFormat(camera, pixelFormat, &error);
        if (offered) {
            arv_camera_set_pixel_format_from_string(camera, pixelFormat, &error);
        }
        if (error != nullptr || !offered) {
            QCam_Err status = error != nullptr ? statusOf(genicamFailOpen, error) : qerrNotSupported;
            g_clear_error(&error);
            g_object_unref(camera);
            return status;
        }
    }
    record.camera = camera;
    *handle = static_cast<QCam_Handle>(cameraId);
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GetInfo(QCam_Handle handle, uint32_t key, uint32_t *value) {
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = openCamera(handle);
    if (record == nullptr || value == nullptr) {
        return qerrInvalidValue;
    }
    if (key != qcamInfoImageSize) {
        return qerrNotSupported;
    }
    GError *error = nullptr;
    guint payload = arv_camera_get_payload(record->camera, &error);
    if (error != nullptr) {
        QCam_Err status = statusOf(genicamFailControl, error);
        g_clear_error(&error);
        return status;
    }
    *value = payload;
    return qerrSuccess;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_GrabFrame(QCam_Handle handle, CameraFrame *frame) {
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = openCamera(handle);
    if (record == nullptr || frame == nullptr || frame->pBuffer == nullptr) {
        return qerrInvalidValue;
    }
    ArvCamera *camera = record->camera;
    GError *error = nullptr;
    // Everything that can refuse the grab is asked before a stream exists, so that a refused grab
    // writes no pixel. After the first request the camera leaves unanswered nothing more is asked.
    FrameLayout layout{};
    layout.pixelFormat = arv_camera_get_pixel_format(camera, &error);
    guint payload = error == nullptr ? arv_camera_get_payload(camera, &error) : 0;
    if (error == nullptr) {
        gint x = 0, y = 0;
        arv_camera_get_region(camera, &x, &y, &layout.width, &layout.height, &error);
    }
    if (error != nullptr) {
        return takeStatus(&error);
    }
    layout.info = genicamPixelFormatInfo(layout.pixelFormat);
    if (layout.info.bits == 0) {
        return qerrNotSupported;
    }
    if (frame->bufferSize < payload) {
        return qerrBufferTooSmall;
    }
    // One frame is a single-frame acquisition: a camera in continuous mode would go on counting frames
    // between the one taken and the stop. Its own mode is put back before the grab returns.
    ArvAcquisitionMode ownMode = arv_camera_get_acquisition_mode(camera, &error);
    bool switched = false;
    if (error == nullptr && ownMode != ARV_ACQUISITION_MODE_SINGLE_FRAME &&
        arv_camera_is_enumeration_entry_available(camera, "AcquisitionMode", "SingleFrame", &error) &&
        error == nullptr) {
        arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_SINGLE_FRAME, &error);
        switched = error == nullptr;
    }
    if (error != nullptr) {
        // A camera without the feature is grabbed in the mode it is in; one that no longer answers is not.
        QCam_Err status = takeStatus(&error);
        if (status == qerrUnplugged) {
            return status;
        }
    }
    QCam_Err status = acquireInto(record, frame, layout);
    if (switched && status != qerrUnplugged) {
        arv_camera_set_acquisition_mode(camera, ownMode, &error);
        if (error != nullptr) {
            QCam_Err restoreStatus = takeStatus(&error);
            status = status == qerrSuccess ? restoreStatus : status;
        }
    }
    return status;
}

QCAM_EXPORT QCam_Err QCAM_API QCam_CloseCamera(QCam_Handle handle) {
    if (!state.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = openCamera(handle);
    if (record == nullptr) {
        return qerrInvalidValue;
    }
    dropStream(record);
    g_object_unref(record->camera);
    record->camera = nullptr;
    return qerrSuccess;
}

}  // extern "C"
