// The frame records as structs of doubles, field by field as the core's table of fields has them.
#include "frame_info.h"

#include "frame_fields.h"
#include "grab_errors.h"

void outputFrameInfo(const CameraFrame *frame, const GrabOutcome *outcome, mxArray **outputSlot) {
    outputSeriesInfo(frame, &outcome->grabStatus, 1, outcome, outputSlot);
}

void outputSeriesInfo(const CameraFrame *frames, const QCam_Err *grabStatuses, uint32_t frameCount,
                      const GrabOutcome *outcome, mxArray **outputSlot) {
    const char *fieldNames[frameFieldCount];
    for (int field = 0; field < frameFieldCount; ++field) {
        fieldNames[field] = frameFields[field].pluginName;
    }
    mxArray *info = mxCreateStructMatrix(1, frameCount, frameFieldCount, fieldNames);
    if (info == nullptr) {
        raiseMatrixFailure("tavik_grab: Failed to create the frame information.\n");
        return;
    }
    for (uint32_t k = 0; k < frameCount; ++k) {
        const FrameRecordValues values =
            frameRecordValues(&frames[k], &outcome->openedCamera, grabStatuses[k], outcome->closeStatus);
        for (int field = 0; field < frameFieldCount; ++field) {
            const FrameField *row = &frameFields[field];
            mxArray *value = mxCreateDoubleScalar(static_cast<double>(frameFieldValue(row, &values, row->pluginWidth)));
            if (value == nullptr) {
                raiseMatrixFailure("tavik_grab: Failed to create the frame information.\n");
                return;
            }
            mxSetFieldByNumber(info, k, field, value);
        }
    }
    *outputSlot = info;
}
