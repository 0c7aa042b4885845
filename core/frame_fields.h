// The frame record's fields as every front end shows them: one table of their names, widths and places.
#ifndef TAVIK_CORE_FRAME_FIELDS_H
#define TAVIK_CORE_FRAME_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include "frame_stamp.h"
#include "qcam_driver.h"

// What a front end shows of one frame: the driver's record, the camera it came from, how its grab
// and the run's close went, and what the stream said of it.
struct FrameRecordValues {
    CameraFrame frame;
    int32_t cameraId;
    int32_t uniqueId;
    QCam_Err grabStatus;
    QCam_Err closeStatus;
    FrameStamp stamp;
};

// stamp null: zero, as for a frame of one acquisition per frame.
FrameRecordValues frameRecordValues(const CameraFrame *frame, const CameraListEntry *camera, QCam_Err grabStatus,
                                    QCam_Err closeStatus, const FrameStamp *stamp);

// How a field's value reads: the record's own types, or the 32-bit signed reading of an unsigned one.
// The 64-bit fields are read and stored whole with frameFieldWideValue and setFrameFieldWideValue: an
// id past 2^63 fits no int64, and past 2^53 no double (the plug-in shows them as uint64 scalars).
enum FrameFieldWidth {
    frameFieldSigned32,
    frameFieldUnsigned32,
    frameFieldUnsigned16,
    frameFieldUnsigned64
};

// The fields in the order every front end shows them: the record's ten in its own order, then the
// camera's two, then the two statuses, then the stream's three (zero off the stream).
enum FrameFieldId {
    frameFieldBufferSize,
    frameFieldFormat,
    frameFieldWidth,
    frameFieldHeight,
    frameFieldSize,
    frameFieldBits,
    frameFieldFrameNumber,
    frameFieldBayerPattern,
    frameFieldErrorCode,
    frameFieldTimeStamp,
    frameFieldCameraId,
    frameFieldUniqueId,
    frameFieldGrabStatus,
    frameFieldCloseStatus,
    frameFieldFrameId,
    frameFieldTimeStampNs,
    frameFieldLostBefore
};
enum { frameFieldCount = frameFieldLostBefore + 1 };

struct FrameField {
    FrameFieldId id;
    const char *pluginName;       // the plug-in's info struct
    const char *pythonName;       // Python's FrameInfo
    const char *pageKey;          // the JSON description of a frame file's page
    FrameFieldWidth heldWidth;    // as FrameRecordValues holds it; FrameInfo and the page show it so
    FrameFieldWidth pluginWidth;  // as the plug-in shows it: the 32-bit fields signed, as the console prints them
    size_t offset;                // of the value in FrameRecordValues
};

// frameFieldCount rows, row k the field of id k.
extern const FrameField frameFields[frameFieldCount];

// The field's value in values, read as it is held (heldWidth) and then shown as shownAs: an
// unsigned 32-bit value shown signed reads as its two's complement. For the fields up to 32 bits.
int64_t frameFieldValue(const FrameField *field, const FrameRecordValues *values, FrameFieldWidth shownAs);

// A 64-bit field's value, whole (heldWidth frameFieldUnsigned64).
uint64_t frameFieldWideValue(const FrameField *field, const FrameRecordValues *values);

// The values a field of this width holds, least and most; for frameFieldUnsigned64, 0 and INT64_MAX
// (its whole range is 0 to UINT64_MAX, stored by setFrameFieldWideValue).
void frameFieldRange(FrameFieldWidth width, int64_t *least, int64_t *most);

// Stores value in the field as it is held; false, and values untouched, when the field cannot hold it.
bool setFrameFieldValue(const FrameField *field, int64_t value, FrameRecordValues *values);

// Stores a 64-bit field's value; false for a field of another width.
bool setFrameFieldWideValue(const FrameField *field, uint64_t value, FrameRecordValues *values);

#endif
