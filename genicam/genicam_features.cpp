// TavikDriver_ApplySettings for the GenICam driver: NAME=VALUE pairs set on the camera's own features, one by one.
#include <stdio.h>
#include <string.h>

#include <type_traits>

#include <arv.h>

#include "driver_extensions.h"
#include "genicam_cameras.h"
#include "genicam_feature_access.h"
#include "genicam_tables.h"
#include "qcam_driver.h"
#include "settings_pairs.h"

QCam_Err genicamFeatureStatus(const GError *error) {
    if (error->domain == ARV_DEVICE_ERROR &&
        (error->code == ARV_DEVICE_ERROR_FEATURE_NOT_FOUND || error->code == ARV_DEVICE_ERROR_WRONG_FEATURE)) {
        return qerrNotSupported;
    }
    if (error->domain == ARV_GC_ERROR) {
        return error->code == ARV_GC_ERROR_NODE_NOT_FOUND ? QCam_Err{qerrNotSupported} : QCam_Err{qerrInvalidValue};
    }
    return genicamStatusForError(genicamFailControl, error->domain == ARV_DEVICE_ERROR, error->code);
}

namespace {

enum { longestPair = 512, longestQuoted = 60 };

int quoted(size_t length) {
    return length < longestQuoted ? static_cast<int>(length) : longestQuoted;
}

// Aravis reads an integer feature's text in any C base ("0x10" as 16, "010" as 8) and a float's in
// hexadecimal too: a number is taken only in decimal, as the front ends write it, and anything else
// refused as a malformed number. An enumeration (an integer to Aravis as well) takes its entries'
// names, and a feature not found is left for Aravis to refuse by name.
const char *numberRefusal(ArvDevice *device, const char *name, const SettingsPair &pair) {
    ArvGcNode *node = arv_device_get_feature(device, name);
    if (node == nullptr || ARV_IS_GC_ENUMERATION(node)) {
        return nullptr;
    }
    bool whole = ARV_IS_GC_INTEGER(node);
    if (!whole && !ARV_IS_GC_FLOAT(node)) {
        return nullptr;
    }
    if (isDecimalSettingNumber(pair.value, pair.valueLength, whole)) {
        return nullptr;
    }
    return whole ? "expected a whole number in decimal" : "expected a number in decimal";
}

// Each pair goes to Aravis on its own, so that a refusal names its feature; the pairs before it stay set.
QCam_Err applyPairs(ArvDevice *device, const char *settings, char *message, uint32_t messageSize) {
    const char *cursor = settings;
    SettingsPair pair;
    while (nextSettingsPair(&cursor, &pair)) {
        if (pair.value == nullptr || pair.nameLength == 0 || pair.length >= longestPair) {
            if (message != nullptr && messageSize > 0) {
                snprintf(message, messageSize, "%.*s: %s", quoted(pair.length), pair.text,
                         pair.length >= longestPair ? "longer than the driver takes" : "not NAME=VALUE");
            }
            return qerrInvalidValue;
        }
        char one[longestPair];
        memcpy(one, pair.text, pair.length);
        one[pair.nameLength] = '\0';
        if (arv_device_get_feature(device, one) == nullptr) {
            genicamRefuseUnknownFeature(device, one, pair.nameLength, message, messageSize);
            return qerrNotSupported;
        }
        const char *refusal = numberRefusal(device, one, pair);
        if (refusal != nullptr) {
            if (message != nullptr && messageSize > 0) {
                snprintf(message, messageSize, "%.*s: %s", quoted(pair.length), pair.text, refusal);
            }
            return qerrInvalidValue;
        }
        one[pair.nameLength] = '=';
        one[pair.length] = '\0';
        GError *error = nullptr;
        if (!arv_device_set_features_from_string(device, one, &error) || error != nullptr) {
            QCam_Err status = error != nullptr ? genicamFeatureStatus(error) : QCam_Err{qerrCameraFault};
            if (message != nullptr && messageSize > 0) {
                snprintf(message, messageSize, "%.*s: %s", quoted(pair.nameLength), pair.text,
                         error != nullptr && error->message != nullptr ? error->message : "refused");
            }
            g_clear_error(&error);
            return status;
        }
    }
    return qerrSuccess;
}

}  // namespace

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ApplySettings(QCam_Handle handle, const char *settings, char *message,
                                                        uint32_t messageSize) {
    if (message != nullptr && messageSize > 0) {
        message[0] = '\0';
    }
    QCam_Err status = qerrSuccess;
    ArvCamera *camera = genicamCameraForFeatures(handle, &status);
    if (camera == nullptr) {
        return status;
    }
    if (settings == nullptr || (message == nullptr && messageSize > 0)) {
        return qerrInvalidValue;
    }
    ArvDevice *device = arv_camera_get_device(camera);
    // Aravis leaves the ranges of the camera's description unchecked unless told: a value outside
    // them is refused here, as the camera's own tools refuse it, and the default is put back after.
    arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
    status = applyPairs(device, settings, message, messageSize);
    arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_DEFAULT);
    return status;
}
static_assert(std::is_same<decltype(&TavikDriver_ApplySettings), TavikDriverApplySettings>::value,
              "the export has the type the lookup binds");

}  // extern "C"
