// TavikDriver_GetFeature, ListFeatures and ExecuteFeature for the GenICam driver: the camera's own features read, listed and executed through Aravis.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

#include <arv.h>

#include "driver_extensions.h"
#include "feature_texts.h"
#include "genicam_cameras.h"
#include "genicam_feature_access.h"
#include "genicam_state.h"
#include "qcam_driver.h"

namespace {

enum { longestQuoted = 60 };

int quoted(const char *name) {
    size_t length = strlen(name);
    return length < longestQuoted ? static_cast<int>(length) : longestQuoted;
}

QCam_Err refuse(QCam_Err status, char *message, uint32_t messageSize, const char *name, const char *why) {
    if (message != nullptr && messageSize > 0) {
        snprintf(message, messageSize, "%.*s: %s", quoted(name), name, why);
    }
    return status;
}

// Aravis' error for this feature as the driver answers it, said in the message where there is one
// (name is read only then); a camera found gone is gone for the open.
QCam_Err refuseFor(CameraRecord *record, GError **error, char *message, uint32_t messageSize, const char *name) {
    QCam_Err status = genicamFeatureStatus(*error);
    record->gone = record->gone || status == qerrUnplugged;
    refuse(status, message, messageSize, name, (*error)->message != nullptr ? (*error)->message : "refused");
    g_clear_error(error);
    return status;
}

// What a node of the camera's description is to the driver: a command, or a value of one of the
// types, told apart in this order (an enumeration is an integer to Aravis too); 0 for the nodes that
// only serve others (ports, categories, raw registers) or whose type no setting can take.
int32_t featureTypeOf(ArvGcNode *node) {
    if (ARV_IS_GC_CATEGORY(node)) {
        return 0;
    }
    if (ARV_IS_GC_COMMAND(node)) {
        return tavikFeatureCommand;
    }
    if (ARV_IS_GC_ENUMERATION(node)) {
        return tavikFeatureEnumeration;
    }
    if (ARV_IS_GC_BOOLEAN(node)) {
        return tavikFeatureBoolean;
    }
    if (ARV_IS_GC_FLOAT(node)) {
        return tavikFeatureFloat;
    }
    if (ARV_IS_GC_INTEGER(node)) {
        return tavikFeatureInteger;
    }
    if (ARV_IS_GC_STRING(node)) {
        return tavikFeatureString;
    }
    return 0;
}

ArvDomNode *firstDescribedNode(ArvDevice *device) {
    ArvGc *genicam = arv_device_get_genicam(device);
    ArvDomElement *description = genicam != nullptr ? arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(genicam))
                                                    : nullptr;
    return description != nullptr ? arv_dom_node_get_first_child(ARV_DOM_NODE(description)) : nullptr;
}

// The camera's features are every node of its description, in the description's order, that has a
// type the driver names, a name that fits a TavikFeature, and is not marked invisible. Not only those
// of its categories: a camera's categories may leave features out (Aravis' fake camera leaves out
// GainRaw and AcquisitionFrameRate), and every node is reached by name all the same. The next such
// node from *at on, *at stepped past it; null after the last.
ArvGcFeatureNode *nextFeature(ArvDomNode **at, int32_t *type) {
    for (ArvDomNode *node = *at; node != nullptr; node = arv_dom_node_get_next_sibling(node)) {
        if (!ARV_IS_GC_FEATURE_NODE(node)) {
            continue;
        }
        ArvGcFeatureNode *feature = ARV_GC_FEATURE_NODE(node);
        const char *name = arv_gc_feature_node_get_name(feature);
        int32_t kind = featureTypeOf(ARV_GC_NODE(node));
        if (kind == 0 || name == nullptr || strlen(name) >= featureNameCapacity ||
            arv_gc_feature_node_get_visibility(feature) == ARV_GC_VISIBILITY_INVISIBLE) {
            continue;
        }
        *at = arv_dom_node_get_next_sibling(node);
        *type = kind;
        return feature;
    }
    *at = nullptr;
    return nullptr;
}

// The value of a readable feature as a setting of it is written: numbers in decimal whatever the
// camera's own representation (Aravis would write a hexadecimal register in hexadecimal), an
// enumeration's entry, true or false, a string as it is. Null, with *error set or not, when the
// feature cannot say; text holds what numbers are written into.
const char *valueText(ArvGcNode *node, int32_t type, char *text, size_t size, GError **error) {
    switch (type) {
    case tavikFeatureEnumeration:
        return arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), error);
    case tavikFeatureBoolean: {
        gboolean on = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), error);
        return *error == nullptr ? (on ? "true" : "false") : nullptr;
    }
    case tavikFeatureFloat: {
        double number = arv_gc_float_get_value(ARV_GC_FLOAT(node), error);
        return *error == nullptr && formatFeatureNumber(number, text, size) ? text : nullptr;
    }
    case tavikFeatureInteger: {
        gint64 number = arv_gc_integer_get_value(ARV_GC_INTEGER(node), error);
        snprintf(text, size, "%" PRId64, static_cast<int64_t>(number));
        return *error == nullptr ? text : nullptr;
    }
    default:
        return arv_gc_string_get_value(ARV_GC_STRING(node), error);
    }
}

// A listed feature's record: what the camera allows now, and an integer's or a float's range and unit
// where it says. False, with *error, when a request went unanswered.
bool describe(ArvGcFeatureNode *feature, int32_t type, TavikFeature *described, GError **error) {
    memset(described, 0, sizeof *described);
    snprintf(described->name, sizeof described->name, "%s", arv_gc_feature_node_get_name(feature));
    described->type = type;
    ArvGcAccessMode mode = arv_gc_feature_node_get_actual_access_mode(feature);
    bool available = arv_gc_feature_node_is_available(feature, error);
    bool locked = *error == nullptr && arv_gc_feature_node_is_locked(feature, error);
    if (*error != nullptr) {
        return false;
    }
    if (available) {
        bool readable = mode == ARV_GC_ACCESS_MODE_RO || mode == ARV_GC_ACCESS_MODE_RW;
        bool writable = (mode == ARV_GC_ACCESS_MODE_WO || mode == ARV_GC_ACCESS_MODE_RW) && !locked;
        described->access = (readable ? tavikFeatureReadable : 0) | (writable ? tavikFeatureWritable : 0);
    }
    const char *unit = nullptr;
    GError *rangeError = nullptr;
    if (type == tavikFeatureFloat) {
        ArvGcFloat *number = ARV_GC_FLOAT(feature);
        described->minimum = arv_gc_float_get_min(number, &rangeError);
        described->maximum = rangeError == nullptr ? arv_gc_float_get_max(number, &rangeError) : 0;
        described->hasRange = rangeError == nullptr;
        unit = arv_gc_float_get_unit(number);
    } else if (type == tavikFeatureInteger) {
        ArvGcInteger *number = ARV_GC_INTEGER(feature);
        described->minimum = static_cast<double>(arv_gc_integer_get_min(number, &rangeError));
        described->maximum = rangeError == nullptr ? static_cast<double>(arv_gc_integer_get_max(number, &rangeError)) : 0;
        described->hasRange = rangeError == nullptr;
        unit = arv_gc_integer_get_unit(number);
    }
    if (rangeError != nullptr) {
        described->minimum = described->maximum = 0;
        // A range the description cannot give is no range; a camera that did not answer is a failure.
        if (genicamFeatureStatus(rangeError) == qerrUnplugged) {
            g_propagate_error(error, rangeError);
            return false;
        }
        g_clear_error(&rangeError);
    }
    // A unit is written whole or not at all.
    if (unit != nullptr && strlen(unit) < sizeof described->unit) {
        memcpy(described->unit, unit, strlen(unit) + 1);
    }
    return true;
}

void clearMessage(char *message, uint32_t messageSize) {
    if (message != nullptr && messageSize > 0) {
        message[0] = '\0';
    }
}

// The open camera that handle names, for its features to be read, listed or a command executed,
// reached with genicamReachableRecord. Unlike a setting, none of these ends a series of grabs: they
// change nothing of the frame the series was made for, and a command (the software trigger) may come
// from another thread while a grab waits for it. A call that names a feature and answers in a message
// empties the message first, and is refused with 2 for a null name or a null message with a size.
CameraRecord *recordForNamedCall(QCam_Handle handle, const char *name, char *message, uint32_t messageSize,
                                 QCam_Err *status) {
    clearMessage(message, messageSize);
    CameraRecord *record = genicamReachableRecord(handle, status);
    if (record != nullptr && (name == nullptr || (message == nullptr && messageSize > 0))) {
        *status = qerrInvalidValue;
        return nullptr;
    }
    return record;
}

}  // namespace

void genicamRefuseUnknownFeature(ArvDevice *device, const char *name, size_t nameLength, char *message,
                                 uint32_t messageSize) {
    NearestFeatures nearest;
    nearestFeaturesBegin(&nearest, name, nameLength);
    int32_t type = 0;
    for (ArvDomNode *at = firstDescribedNode(device); at != nullptr;) {
        ArvGcFeatureNode *feature = nextFeature(&at, &type);
        if (feature != nullptr) {
            nearestFeaturesOffer(&nearest, arv_gc_feature_node_get_name(feature));
        }
    }
    nearestFeaturesRefusal(&nearest, message, messageSize);
}

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_GetFeature(QCam_Handle handle, const char *name, char *value,
                                                     uint32_t valueSize, char *message, uint32_t messageSize) {
    QCam_Err status;
    CameraRecord *record = recordForNamedCall(handle, name, message, messageSize, &status);
    if (record == nullptr) {
        return status;
    }
    if (value == nullptr && valueSize > 0) {
        return qerrInvalidValue;
    }
    clearMessage(value, valueSize);
    ArvDevice *device = arv_camera_get_device(record->camera);
    ArvGcNode *node = arv_device_get_feature(device, name);
    int32_t type = node != nullptr ? featureTypeOf(node) : 0;
    if (node == nullptr) {
        genicamRefuseUnknownFeature(device, name, strlen(name), message, messageSize);
        return qerrInvalidValue;
    }
    if (type == tavikFeatureCommand) {
        return refuse(qerrNotSupported, message, messageSize, name, "a command, which has no value");
    }
    if (type == 0) {
        return refuse(qerrNotSupported, message, messageSize, name, "not a feature with a value");
    }
    if (arv_gc_feature_node_get_actual_access_mode(ARV_GC_FEATURE_NODE(node)) == ARV_GC_ACCESS_MODE_WO) {
        return refuse(qerrNotSupported, message, messageSize, name, "not readable");
    }
    char number[40];
    GError *error = nullptr;
    const char *text = valueText(node, type, number, sizeof number, &error);
    if (error != nullptr) {
        return refuseFor(record, &error, message, messageSize, name);
    }
    if (text == nullptr) {
        return refuse(qerrCameraFault, message, messageSize, name, "the camera gave no value");
    }
    if (strlen(text) >= valueSize) {
        char why[64];
        snprintf(why, sizeof why, "the value does not fit in %u bytes", static_cast<unsigned>(valueSize));
        return refuse(qerrBufferTooSmall, message, messageSize, name, why);
    }
    memcpy(value, text, strlen(text) + 1);
    return qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_GetFeature), TavikDriverGetFeature>::value,
              "the export has the type the lookup binds");

// A feature the camera's description marks not implemented is one the camera lacks: it is not listed.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ListFeatures(QCam_Handle handle, TavikFeature *features, uint32_t capacity,
                                                       uint32_t *count) {
    QCam_Err status;
    CameraRecord *record = genicamReachableRecord(handle, &status);  // ending no series, as recordForNamedCall says
    if (record == nullptr) {
        return status;
    }
    if (count == nullptr || (features == nullptr && capacity > 0)) {
        return qerrInvalidValue;
    }
    uint32_t listed = 0;
    int32_t type = 0;
    GError *error = nullptr;
    for (ArvDomNode *at = firstDescribedNode(arv_camera_get_device(record->camera)); at != nullptr;) {
        ArvGcFeatureNode *feature = nextFeature(&at, &type);
        if (feature == nullptr) {
            break;
        }
        bool implemented = arv_gc_feature_node_is_implemented(feature, &error);
        if (error == nullptr && !implemented) {
            continue;
        }
        if (error == nullptr && listed < capacity) {
            describe(feature, type, &features[listed], &error);
        }
        if (error != nullptr) {
            return refuseFor(record, &error, nullptr, 0, nullptr);
        }
        ++listed;
    }
    *count = listed;
    return qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_ListFeatures), TavikDriverListFeatures>::value,
              "the export has the type the lookup binds");

// Whether the camera takes the command now (TriggerSoftware outside TriggerMode=On) is the camera's to say.
QCAM_EXPORT QCam_Err QCAM_API TavikDriver_ExecuteFeature(QCam_Handle handle, const char *name, char *message,
                                                         uint32_t messageSize) {
    QCam_Err status;
    CameraRecord *record = recordForNamedCall(handle, name, message, messageSize, &status);
    if (record == nullptr) {
        return status;
    }
    ArvDevice *device = arv_camera_get_device(record->camera);
    ArvGcNode *node = arv_device_get_feature(device, name);
    if (node == nullptr) {
        genicamRefuseUnknownFeature(device, name, strlen(name), message, messageSize);
        return qerrInvalidValue;
    }
    if (!ARV_IS_GC_COMMAND(node)) {
        return refuse(qerrNotSupported, message, messageSize, name, "not a command");
    }
    GError *error = nullptr;
    arv_device_execute_command(device, name, &error);
    return error != nullptr ? refuseFor(record, &error, message, messageSize, name) : QCam_Err{qerrSuccess};
}
static_assert(std::is_same<decltype(&TavikDriver_ExecuteFeature), TavikDriverExecuteFeature>::value,
              "the export has the type the lookup binds");

}  // extern "C"
