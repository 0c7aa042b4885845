// The frame records as structs of doubles (the stream's 64-bit fields uint64), field by field as the core's table has them.
#include "frame_info.h"

#include <string.h>

#include "frame_fields.h"
#include "grab_errors.h"

namespace {

// A 64-bit field as a uint64 scalar: whole, where a double would round an id past 2^53.
mxArray *wideScalar(uint64_t value) {
    // When the host gives no scalar, null goes back to the caller: outputSeriesInfo raises an
    // error for it, prepareFrameInfo undoes its struct and returns null itself.
    mxArray *scalar = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    if (scalar != nullptr) {
        memcpy(mxGetData(scalar), &value, sizeof value);
    }
    return scalar;
}

}  // namespace

void outputFrameInfo(const CameraFrame *frame, const FrameStamp *stamp, const GrabOutcome *outcome,
                     mxArray **outputSlot) {
    // A single frame is a series of one: the address of the outcome's grab status serves as an
    // array of one element, read only at index 0.
    outputSeriesInfo(frame, &outcome->grabStatus, stamp, 1, outcome, outputSlot);
}

void outputSeriesInfo(const CameraFrame *frames, const QCam_Err *grabStatuses, const FrameStamp *frameStamps,
                      uint32_t frameCount, const GrabOutcome *outcome, mxArray **outputSlot) {
    // Names are taken in table order, so one index serves below both as the table row and as the
    // struct's field number.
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
        const FrameRecordValues values = frameRecordValues(&frames[k], &outcome->openedCamera, grabStatuses[k],
                                                           outcome->closeStatus, &frameStamps[k]);
        for (int field = 0; field < frameFieldCount; ++field) {
            const FrameField *row = &frameFields[field];
            // The row's width picks the class: 2^53 + 1 = 9007199254740993 stays whole as uint64,
            // but as a double would become 9007199254740992.
            mxArray *value = row->pluginWidth == frameFieldUnsigned64
                                 ? wideScalar(frameFieldWideValue(row, &values))
                                 : mxCreateDoubleScalar(static_cast<double>(frameFieldValue(row, &values, row->pluginWidth)));
            if (value == nullptr) {
                raiseMatrixFailure("tavik_grab: Failed to create the frame information.\n");
                return;
            }
            // The struct owns the value from here on, so it must not be destroyed on its own.
            mxSetFieldByNumber(info, k, field, value);
        }
    }
    *outputSlot = info;
}

// Picks each value's class by the same width test as outputSeriesInfo, so both ways of building
// the struct give the caller the same fields and classes.
mxArray *prepareFrameInfo(uint32_t frameCount) {
    const char *fieldNames[frameFieldCount];
    for (int field = 0; field < frameFieldCount; ++field) {
        fieldNames[field] = frameFields[field].pluginName;
    }
    mxArray *info = mxCreateStructMatrix(1, frameCount, frameFieldCount, fieldNames);
    if (info == nullptr) {
        return nullptr;
    }
    for (uint32_t k = 0; k < frameCount; ++k) {
        for (int field = 0; field < frameFieldCount; ++field) {
            mxArray *value = frameFields[field].pluginWidth == frameFieldUnsigned64 ? wideScalar(0)
                                                                                   : mxCreateDoubleScalar(0);
            if (value == nullptr) {
                // Destroying the struct also frees the values already set in it; fields not yet
                // reached are still empty.
                mxDestroyArray(info);
                return nullptr;
            }
            mxSetFieldByNumber(info, k, field, value);
        }
    }
    return info;
}

// Needs a struct from prepareFrameInfo and k below its frameCount. The values are not checked for
// null, because prepareFrameInfo returns a struct only when every one was made.
void fillFrameInfo(mxArray *info, uint32_t k, const FrameRecordValues *values) {
    for (int field = 0; field < frameFieldCount; ++field) {
        const FrameField *row = &frameFields[field];
        mxArray *value = mxGetFieldByNumber(info, k, field);
        // Must stay the same test as in prepareFrameInfo: both kinds of value take 8 bytes, so a
        // mismatch would overrun nothing but leave an integer's bits to be read as a double, or
        // the reverse.
        if (row->pluginWidth == frameFieldUnsigned64) {
            uint64_t wide = frameFieldWideValue(row, values);
            memcpy(mxGetData(value), &wide, sizeof wide);
        } else {
            *mxGetPr(value) = static_cast<double>(frameFieldValue(row, values, row->pluginWidth));
        }
    }
}
