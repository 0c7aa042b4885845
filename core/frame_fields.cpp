// The table of the frame record's fields, and the reading and storing of a field's value by it.
#include "frame_fields.h"

#include <string.h>

namespace {

// Rebases a CameraFrame offset onto FrameRecordValues, because the functions below add
// FrameField::offset to the address of the whole record. A bare offsetof(CameraFrame, ...) in the
// table would hold only while frame is the record's first member.
constexpr size_t inFrame(size_t offsetInRecord) {
    return offsetof(FrameRecordValues, frame) + offsetInRecord;
}

// The same for the stamp, which lies behind other members: without the added offset, a stamp field
// would read and overwrite bytes of frame.
constexpr size_t inStamp(size_t offsetInStamp) {
    return offsetof(FrameRecordValues, stamp) + offsetInStamp;
}

}  // namespace

// bufferSize is unsigned in the record; the plug-in reads it signed like the other 32-bit fields.
const FrameField frameFields[frameFieldCount] = {
    {frameFieldBufferSize, "bufferSize", "buffer_size", "bufferSize", frameFieldUnsigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, bufferSize))},
    {frameFieldFormat, "format", "format", "format", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, format))},
    {frameFieldWidth, "width", "width", "width", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, width))},
    {frameFieldHeight, "height", "height", "height", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, height))},
    {frameFieldSize, "size", "size", "size", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, size))},
    {frameFieldBits, "bits", "bits", "bits", frameFieldUnsigned16, frameFieldUnsigned16,
     inFrame(offsetof(CameraFrame, bits))},
    {frameFieldFrameNumber, "frameNumber", "frame_number", "frameNumber", frameFieldUnsigned16, frameFieldUnsigned16,
     inFrame(offsetof(CameraFrame, frameNumber))},
    {frameFieldBayerPattern, "bayerPattern", "bayer_pattern", "bayerPattern", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, bayerPattern))},
    {frameFieldErrorCode, "errorCode", "error_code", "errorCode", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, errorCode))},
    {frameFieldTimeStamp, "timeStamp", "time_stamp", "timeStamp", frameFieldSigned32, frameFieldSigned32,
     inFrame(offsetof(CameraFrame, timeStamp))},
    {frameFieldCameraId, "cameraId", "camera_id", "cameraId", frameFieldSigned32, frameFieldSigned32,
     offsetof(FrameRecordValues, cameraId)},
    {frameFieldUniqueId, "uniqueId", "unique_id", "uniqueId", frameFieldSigned32, frameFieldSigned32,
     offsetof(FrameRecordValues, uniqueId)},
    {frameFieldGrabStatus, "grabStatus", "grab_status", "grabStatus", frameFieldSigned32, frameFieldSigned32,
     offsetof(FrameRecordValues, grabStatus)},
    {frameFieldCloseStatus, "closeStatus", "close_status", "closeStatus", frameFieldSigned32, frameFieldSigned32,
     offsetof(FrameRecordValues, closeStatus)},
    // Python's timestamp_ns is the name Python's own clocks give (time.time_ns), not the snake case.
    {frameFieldFrameId, "frameId", "frame_id", "frameId", frameFieldUnsigned64, frameFieldUnsigned64,
     inStamp(offsetof(FrameStamp, frameId))},
    {frameFieldTimeStampNs, "timeStampNs", "timestamp_ns", "timeStampNs", frameFieldUnsigned64, frameFieldUnsigned64,
     inStamp(offsetof(FrameStamp, timeStampNs))},
    {frameFieldLostBefore, "lostBefore", "lost_before", "lostBefore", frameFieldUnsigned64, frameFieldUnsigned64,
     inStamp(offsetof(FrameStamp, lostBefore))},
};

// Copies everything by value, so the result outlives the pointers passed in. Only stamp may be
// null; frame and camera are dereferenced unconditionally.
FrameRecordValues frameRecordValues(const CameraFrame *frame, const CameraListEntry *camera, QCam_Err grabStatus,
                                    QCam_Err closeStatus, const FrameStamp *stamp) {
    // The initialisers follow the declaration order of FrameRecordValues. The two ids share a
    // type, as do the two statuses, so a swap would still compile and the table would then show
    // each under the other's name.
    return FrameRecordValues{*frame, camera->cameraId, camera->uniqueId, grabStatus, closeStatus,
                             stamp != nullptr ? *stamp : FrameStamp{}};
}

// A field of another width gives 0, which cannot be told from a stored 0; a caller that needs the
// difference looks at heldWidth first.
uint64_t frameFieldWideValue(const FrameField *field, const FrameRecordValues *values) {
    uint64_t value = 0;
    if (field->heldWidth == frameFieldUnsigned64) {
        // The table knows the place only as a byte offset, so memcpy moves the value without a
        // typed pointer and its alignment and aliasing rules.
        memcpy(&value, reinterpret_cast<const unsigned char *>(values) + field->offset, sizeof value);
    }
    return value;
}

// Only the width is tested, since any uint64_t fits a 64-bit field. Eight bytes written to a
// narrower field would run into its neighbours.
bool setFrameFieldWideValue(const FrameField *field, uint64_t value, FrameRecordValues *values) {
    if (field->heldWidth != frameFieldUnsigned64) {
        return false;
    }
    memcpy(reinterpret_cast<unsigned char *>(values) + field->offset, &value, sizeof value);
    return true;
}

// heldWidth decides how many bytes are read; shownAs matters only for the 32-bit fields. A
// bufferSize of 4294967295 reads as that number when shown unsigned and as -1 when shown signed.
int64_t frameFieldValue(const FrameField *field, const FrameRecordValues *values, FrameFieldWidth shownAs) {
    const unsigned char *place = reinterpret_cast<const unsigned char *>(values) + field->offset;
    uint32_t bits32 = 0;
    switch (field->heldWidth) {
    case frameFieldUnsigned64: {
        uint64_t wide = frameFieldWideValue(field, values);
        // Saturates instead of wrapping: a frameId of 2^63 reads as 2^63 - 1, not as a negative
        // number.
        return wide > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(wide);
    }
    case frameFieldUnsigned16: {
        uint16_t value;
        memcpy(&value, place, sizeof value);
        return value;  // shown alike in every width
    }
    // Both 32-bit widths load the same four bytes; whether the top bit is a sign is settled after
    // the switch.
    case frameFieldSigned32:
    case frameFieldUnsigned32:
        memcpy(&bits32, place, sizeof bits32);
        break;
    }
    // Widening from uint32_t fills with zeros, so 0xFFFFFFFE becomes 4294967294; the cast to
    // int32_t below extends the sign instead and gives -2.
    if (shownAs == frameFieldUnsigned32) {
        return bits32;
    }
    return static_cast<int32_t>(bits32);
}

// A width outside the enum leaves least and most unwritten, which is why setFrameFieldValue sets
// both to 0 beforehand.
void frameFieldRange(FrameFieldWidth width, int64_t *least, int64_t *most) {
    switch (width) {
    case frameFieldSigned32:
        *least = INT32_MIN;
        *most = INT32_MAX;
        return;
    case frameFieldUnsigned32:
        *least = 0;
        *most = UINT32_MAX;
        return;
    case frameFieldUnsigned16:
        *least = 0;
        *most = UINT16_MAX;
        return;
    case frameFieldUnsigned64:
        *least = 0;
        *most = INT64_MAX;
        return;
    }
}

// The range comes from heldWidth, not from the width a front end shows. So -1 is refused for
// bufferSize, though 4294967295 reads as -1 when shown signed.
bool setFrameFieldValue(const FrameField *field, int64_t value, FrameRecordValues *values) {
    int64_t least = 0;
    int64_t most = 0;
    frameFieldRange(field->heldWidth, &least, &most);
    // Tested before any byte is written, which keeps the record unchanged on refusal and makes the
    // narrowing casts below lossless: 65536 for bits stops here instead of being stored as 0.
    if (value < least || value > most) {
        return false;
    }
    // The value is at least 0 by now, so the cast to uint64_t keeps it.
    if (field->heldWidth == frameFieldUnsigned64) {
        return setFrameFieldWideValue(field, static_cast<uint64_t>(value), values);
    }
    unsigned char *place = reinterpret_cast<unsigned char *>(values) + field->offset;
    if (field->heldWidth == frameFieldUnsigned16) {
        uint16_t narrow = static_cast<uint16_t>(value);
        memcpy(place, &narrow, sizeof narrow);
    } else {
        uint32_t bits32 = static_cast<uint32_t>(value);  // a signed value's two's complement
        memcpy(place, &bits32, sizeof bits32);
    }
    return true;
}
