// The frame record as a struct of doubles, field by field in the record's order and names.
#include "frame_info.h"

#include "grab_errors.h"

namespace {

const char *fieldNames[] = {
    "bufferSize", "format", "width", "height", "size", "bits", "frameNumber", "bayerPattern", "errorCode",
    "timeStamp",                  // the frame record's fields, in its order
    "cameraId", "uniqueId",       // of the list entry that was opened
    "grabStatus", "closeStatus",  // the driver's statuses, 0 when they worked
};
enum { fieldCount = sizeof fieldNames / sizeof fieldNames[0] };

// The record's 32-bit fields read signed, as the console prints them; bufferSize too, which the
// record declares unsigned. bits and frameNumber read unsigned.
double signed32(int32_t value) {
    return value;
}
double unsigned16(uint16_t value) {
    return value;
}

}  // namespace

void outputFrameInfo(const CameraFrame *frame, const GrabOutcome *outcome, mxArray **outputSlot) {
    const double values[] = {signed32(static_cast<int32_t>(frame->bufferSize)),
                             signed32(frame->format),
                             signed32(frame->width),
                             signed32(frame->height),
                             signed32(frame->size),
                             unsigned16(frame->bits),
                             unsigned16(frame->frameNumber),
                             signed32(frame->bayerPattern),
                             signed32(frame->errorCode),
                             signed32(frame->timeStamp),
                             signed32(outcome->openedCamera.cameraId),
                             signed32(outcome->openedCamera.uniqueId),
                             signed32(outcome->grabStatus),
                             signed32(outcome->closeStatus)};
    static_assert(sizeof values / sizeof values[0] == fieldCount, "a value for every field");

    mxArray *info = mxCreateStructMatrix(1, 1, fieldCount, fieldNames);
    if (info == nullptr) {
        raiseMatrixFailure("tavik_grab: Failed to create the frame information.\n");
        return;
    }
    for (int field = 0; field < fieldCount; ++field) {
        mxArray *value = mxCreateDoubleScalar(values[field]);
        if (value == nullptr) {
            raiseMatrixFailure("tavik_grab: Failed to create the frame information.\n");
            return;
        }
        mxSetFieldByNumber(info, 0, field, value);
    }
    *outputSlot = info;
}
