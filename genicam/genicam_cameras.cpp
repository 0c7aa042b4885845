// The GenICam driver's camera table: listing the cameras (named by address, then discovered) and reaching one.
#include "genicam_cameras.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "genicam_acquisition.h"
#include "genicam_gvcp.h"

namespace {

enum {
    gvcpPort = 3956,
    listingAnswerMs = 100  // how long the listing waits for a GigE Vision camera's own answer
};

// Aravis' interfaces by GenicamInterface, asked directly so that Aravis' own choice of interfaces,
// which the process may rely on elsewhere, is left as it is.
ArvInterface *interfaceOf(int which) {
    switch (which) {
    case genicamGigEVision: return arv_gv_interface_get_instance();
    case genicamUSB3Vision: return arv_uv_interface_get_instance();
    default: return arv_fake_interface_get_instance();
    }
}

bool allDigits(const char *text) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char *c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    return true;
}

// What the camera says of itself: its serial number when that is a whole number, otherwise its MAC
// address with the serial number (fake cameras on one loopback share the MAC address), so that the
// same camera has the same uniqueId however it was found.
int32_t uniqueIdOf(const char *mac, const char *serial, const char *fallback) {
    if (allDigits(serial)) {
        return genicamUniqueId(serial);
    }
    char identity[gvcpMacTextSize + gvcpSerialTextSize + genicamCameraKeySize + 2];
    if (mac != nullptr && mac[0] != '\0') {
        snprintf(identity, sizeof identity, "%s %s", mac, serial != nullptr ? serial : "");
        return genicamUniqueId(identity);
    }
    return genicamUniqueId(serial != nullptr && serial[0] != '\0' ? serial : fallback);
}

// Asks a GigE Vision camera who holds it and what it is; one that does not answer keeps what is known.
void askCamera(CameraRecord &record) {
    GvcpBootstrap bootstrap{};
    record.heldElsewhere = false;
    if (record.camera != nullptr || record.address[0] == '\0' ||
        gvcpReadBootstrap(record.address, listingAnswerMs, &bootstrap) != gvcpAnswered) {
        return;
    }
    // Exclusive or control access (bits 0 and 1); a monitor's switchover bit alone holds nothing.
    record.heldElsewhere = (bootstrap.privilege & 0x3u) != 0;
    record.uniqueId = uniqueIdOf(bootstrap.mac, bootstrap.serial, record.key);
}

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
    DriverState &state = genicamState;
    for (uint32_t index = 0; index < state.cameraCount; ++index) {
        if (strcmp(state.cameras[index].key, key) == 0) {
            return static_cast<int>(index);
        }
    }
    if (state.cameraCount == genicamMaxCameras) {
        return -1;
    }
    CameraRecord &record = state.cameras[state.cameraCount];
    record = CameraRecord{};
    snprintf(record.key, sizeof record.key, "%s", key);
    return static_cast<int>(state.cameraCount++);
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

}  // namespace

CameraRecord *genicamOpenRecord(QCam_Handle handle) {
    DriverState &state = genicamState;
    if (handle == 0 || handle > state.cameraCount || state.cameras[handle - 1].camera == nullptr) {
        return nullptr;
    }
    return &state.cameras[handle - 1];
}

CameraRecord *genicamLoadedRecord(QCam_Handle handle, QCam_Err *status) {
    CameraRecord *record = genicamState.loaded ? genicamOpenRecord(handle) : nullptr;
    *status = !genicamState.loaded ? qerrDriverNotLoaded : record == nullptr ? qerrInvalidValue : qerrSuccess;
    return record;
}

CameraRecord *genicamReachableRecord(QCam_Handle handle, QCam_Err *status) {
    CameraRecord *record = genicamLoadedRecord(handle, status);
    // As the grab and the image-size query: a camera found gone answers at once, without Aravis' waits.
    if (record != nullptr && genicamCameraGone(record)) {
        *status = qerrUnplugged;
        return nullptr;
    }
    return record;
}

ArvCamera *genicamCameraForFeatures(QCam_Handle handle, QCam_Err *status) {
    CameraRecord *record = genicamReachableRecord(handle, status);
    if (record == nullptr) {
        return nullptr;
    }
    *status = genicamEndSeries(record);
    return *status == qerrSuccess ? record->camera : nullptr;
}

ArvCamera *genicamConnect(const CameraRecord &record, GError **error) {
    if (record.byAddress) {
        return newCameraAt(record.address, error);
    }
    ArvDevice *device = arv_interface_open_device(interfaceOf(record.interfaceIndex), record.deviceId, error);
    if (device == nullptr) {
        return nullptr;
    }
    ArvCamera *camera = arv_camera_new_with_device(device, error);
    g_object_unref(device);
    return camera;
}

QCam_Err genicamListCameras(CameraListEntry *list, uint32_t *count) {
    DriverState &state = genicamState;
    int listed[genicamMaxCameras];
    uint32_t listedCount = 0;
    const GenicamSettings &settings = state.settings;
    // Cameras named by address first, whether they answer or not: one that has gone fails at the open.
    for (uint32_t a = 0; a < settings.addressCount; ++a) {
        char key[genicamCameraKeySize];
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
            record.uniqueId = genicamUniqueId(settings.addresses[a]);  // until the camera answers
        }
        bool seen = false;
        for (uint32_t i = 0; i < listedCount; ++i) {
            seen = seen || listed[i] == index;
        }
        if (!seen) {
            listed[listedCount++] = index;
        }
    }
    for (int which = 0; which < genicamInterfaceCount && listedCount < genicamMaxCameras; ++which) {
        if (!settings.interfaceEnabled[which]) {
            continue;
        }
        ArvInterface *source = interfaceOf(which);
        arv_interface_update_device_list(source);
        unsigned int devices = arv_interface_get_n_devices(source);
        for (unsigned int d = 0; d < devices && listedCount < genicamMaxCameras; ++d) {
            const char *deviceId = arv_interface_get_device_id(source, d);
            const char *protocol = arv_interface_get_device_protocol(source, d);
            const char *address = arv_interface_get_device_address(source, d);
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
            char key[genicamCameraKeySize];
            snprintf(key, sizeof key, "device %s", deviceId);
            int index = recordFor(key);
            if (index < 0) {
                break;
            }
            CameraRecord &record = state.cameras[index];
            snprintf(record.deviceId, sizeof record.deviceId, "%s", deviceId);
            record.interfaceIndex = which;
            record.cameraType = type;
            char mac[gvcpMacTextSize] = "";
            if (type == genicamCameraTypeGigEVision) {
                snprintf(record.address, sizeof record.address, "%s", address != nullptr ? address : "");
                if (!gvcpNormalMac(arv_interface_get_device_physical_id(source, d), mac)) {
                    mac[0] = '\0';
                }
            }
            record.uniqueId = uniqueIdOf(mac, arv_interface_get_device_serial_nbr(source, d), deviceId);
            listed[listedCount++] = index;
        }
    }
    for (uint32_t i = 0; i < listedCount; ++i) {
        CameraRecord &record = state.cameras[listed[i]];
        if (record.cameraType == genicamCameraTypeGigEVision) {
            askCamera(record);
        }
    }
    uint32_t written = listedCount < *count ? listedCount : *count;
    for (uint32_t i = 0; i < written; ++i) {
        const CameraRecord &record = state.cameras[listed[i]];
        CameraListEntry entry{};
        entry.cameraId = listed[i] + 1;
        entry.cameraType = record.cameraType;
        entry.uniqueId = record.uniqueId;
        entry.isOpen = record.camera != nullptr || record.heldElsewhere ? 1 : 0;
        list[i] = entry;
    }
    *count = written;
    return qerrSuccess;
}
