// 'Peek' and 'GetData': the host's memory taken first, the frames copied into it from the ring after.
#include "session_frames.h"

#include <stdio.h>

#include <stdlib.h>
#include <string.h>

#include "frame_fields.h"
#include "frame_info.h"
#include "frame_series.h"
#include "grab_errors.h"
#include "optional_host_functions.h"
#include "pixel_buffer.h"
#include "series_matrix.h"
#include "session_handles.h"

namespace {

// The frames' pixels and records between the ring and the host's matrix, from the C heap: held here
// until the call ends, so that a call the host ended leaves them for the next call or the unload.
PixelBuffer staging{nullptr, 0, false, nullptr};
SessionFrame *records = nullptr;

const char *const stateFields[] = {"running",       "delivered",    "lostByCamera", "droppedByRing",
                                   "failedFrames",  "inRing",       "ringFrames"};
const int stateFieldCount = sizeof stateFields / sizeof stateFields[0];

void raiseFailure(const SessionFailure &failure) {
    releaseSessionFrameMemory();
    raiseRunEnd(failure.end, failure.text);
}

void raiseEnd(RunEnd end) {
    releaseSessionFrameMemory();
    raiseRunEnd(end, nullptr);
}

// Why a wait for asked frames got only got: the stream's thread ended early, the stream is not
// running, or the frames did not come in time.
void raiseWaitFailure(CameraSession *session, uint32_t got, uint32_t asked) {
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    SessionFailure failure{runEndCount, 0, ""};
    if (sessionStreamEndFailure(&state, &failure)) {
        raiseFailure(failure);
    }
    if (!state.running) {
        raiseEnd(runEndNotStreaming);
    }
    sessionTimeoutFailure(sessionWaitMs, got, asked, &failure);
    raiseFailure(failure);
}

// Room for count frames of the image size and their records; false when the heap cannot give it.
bool takeStaging(uint32_t count, uint32_t imageSize) {
    releaseSessionFrameMemory();
    if (imageSize != 0 && count > SIZE_MAX / imageSize) {
        return false;
    }
    staging = allocatePixelBuffer(static_cast<size_t>(count) * imageSize);
    records = static_cast<SessionFrame *>(calloc(count, sizeof(SessionFrame)));
    return staging.pointer != nullptr && records != nullptr;
}

// The host's memory of the call: the frames' array in the reference's geometry (empty when the
// reference's shape is not usable), and the info and state structs when asked for. A host that gives
// no matrix or struct instead of ending the call: tavik_grab:matrixFailed.
struct FrameOutputs {
    mxArray *frames;
    mxArray *info;
    mxArray *state;
    unsigned char *data;
};

FrameOutputs prepareOutputs(const CameraFrame &reference, const FrameShape &shape, uint32_t count, bool imageLayout,
                            int outputCount) {
    FrameOutputs made{nullptr, nullptr, nullptr, nullptr};
    mxClassID classId = static_cast<mxClassID>(shape.choice.classNumber + (imageLayout ? 1 : 0));
    bool hostZeroed = false;
    if (shape.verdict != frameShapeUsable) {
        made.frames = mxCreateNumericMatrix(0, 0, classId, mxREAL);
    } else {
        mwSize rows = static_cast<mwSize>(imageLayout ? reference.height : reference.width);
        mwSize columns = static_cast<mwSize>(imageLayout ? reference.width : reference.height);
        made.frames = count > 1 ? createArrayToFill(rows, columns, count, classId, &hostZeroed)
                                : createMatrixToFill(rows, columns, classId, &hostZeroed);
        if (made.frames != nullptr && shape.frameBytes > 0) {
            made.data = reinterpret_cast<unsigned char *>(mxGetPr(made.frames));
        }
    }
    made.info = outputCount >= 2 && made.frames != nullptr ? prepareFrameInfo(count) : nullptr;
    made.state = outputCount >= 3 && made.info != nullptr ? prepareStreamState() : nullptr;
    if (made.frames == nullptr || (outputCount >= 2 && made.info == nullptr) ||
        (outputCount >= 3 && made.state == nullptr)) {
        releaseSessionFrameMemory();
        raiseMatrixFailure("tavik_grab: Failed to create the frame matrix.\n");
    }
    return made;
}

// Frame k's slice: its bytes where it worked and has the reference's geometry, zeros otherwise, as a
// series keeps them; upright in the image layout.
void copyFrames(const CameraFrame &reference, const FrameShape &shape, uint32_t count, uint32_t imageSize,
                bool imageLayout, unsigned char *data) {
    if (data == nullptr) {
        return;
    }
    const unsigned char *pixels = static_cast<const unsigned char *>(staging.pointer);
    for (uint32_t k = 0; k < count; ++k) {
        const CameraFrame pair[] = {reference, records[k].frame};
        const QCam_Err statuses[] = {qerrSuccess, records[k].status};
        size_t length = seriesKeptLength(pair, statuses, 1, 0, imageSize, shape.frameBytes);
        unsigned char *slice = data + static_cast<size_t>(k) * shape.frameBytes;
        const unsigned char *source = pixels + static_cast<size_t>(k) * imageSize;
        if (!imageLayout) {
            fillFrameBytes(slice, source, length, shape.frameBytes, false);
            continue;
        }
        if (length < shape.frameBytes) {
            memset(slice, 0, shape.frameBytes);
        }
        transposeFrameInto(slice, source, static_cast<size_t>(reference.width), static_cast<size_t>(reference.height),
                           shape.choice.elementSize, length / shape.choice.elementSize);
    }
}

void fillOutputs(const FrameOutputs &made, CameraSession *session, uint32_t count) {
    if (made.info != nullptr) {
        for (uint32_t k = 0; k < count; ++k) {
            const FrameRecordValues values = frameRecordValues(&records[k].frame, cameraSessionCamera(session),
                                                               records[k].status, qerrSuccess, &records[k].stamp);
            fillFrameInfo(made.info, k, &values);
        }
    }
    if (made.state != nullptr) {
        SessionStreamState state{};
        cameraSessionStreamState(session, &state);
        fillStreamState(made.state, &state);
    }
}

void handOut(const FrameOutputs &made, int outputCount, mxArray *outputs[]) {
    outputs[0] = made.frames;
    if (outputCount >= 2) {
        outputs[1] = made.info;
    }
    if (outputCount >= 3) {
        outputs[2] = made.state;
    }
}

// A reference whose shape cannot be given is said, as a grab says it, while nothing is taken yet.
void sayUnusableShape(const FrameShape &shape, const CameraFrame &reference) {
    if (shape.verdict != frameShapeUsable) {
        char text[frameTextSize];
        frameShapeText(&shape, &reference, text, sizeof text);
        mexPrintf("%s\n", text);
    }
}

}  // namespace

void outputNewestFrame(uint64_t handle, CameraSession *session, bool imageLayout, int outputCount,
                       mxArray *outputs[]) {
    const uint32_t imageSize = cameraSessionImageSize(session);
    if (!takeStaging(1, imageSize)) {
        raiseEnd(runEndAllocationFailed);
    }
    if (!peekCameraSessionFrame(session, lastPeekedSequence(handle), sessionWaitMs, &records[0], staging.pointer)) {
        raiseWaitFailure(session, 0, 1);
    }
    const CameraFrame reference = records[0].frame;
    const FrameShape shape = frameShapeOf(&reference, 1);
    sayUnusableShape(shape, reference);
    FrameOutputs made = prepareOutputs(reference, shape, 1, imageLayout, outputCount);
    copyFrames(reference, shape, 1, imageSize, imageLayout, made.data);
    fillOutputs(made, session, 1);
    const uint64_t sequence = records[0].sequence;
    releaseSessionFrameMemory();
    handOut(made, outputCount, outputs);
    rememberPeekedSequence(handle, sequence);
}

void outputOldestFrames(CameraSession *session, uint32_t count, bool imageLayout, int outputCount,
                        mxArray *outputs[]) {
    SessionStreamState state{};
    cameraSessionStreamState(session, &state);
    if (state.ringFrames != 0 && count > state.ringFrames) {
        char text[grabFailureTextBytes];
        snprintf(text, sizeof text,
                 "tavik_grab: 'GetData' asks %u frames of a ring of %u: start the stream with 'Ring', %u.\n", count,
                 state.ringFrames, count);
        raiseRunEnd(runEndBadArgument, text);
    }
    uint32_t got = waitForCameraSessionFrames(session, count, sessionWaitMs);
    if (got < count) {
        raiseWaitFailure(session, got, count);
    }
    const uint32_t imageSize = cameraSessionImageSize(session);
    if (!takeStaging(count, imageSize)) {
        raiseEnd(runEndAllocationFailed);
    }
    // The newest frame gives the geometry the host's array is made in, before anything is taken.
    SessionFrame newest{};
    if (!peekCameraSessionFrame(session, 0, 0, &newest, staging.pointer)) {
        raiseWaitFailure(session, 0, count);
    }
    const CameraFrame reference = newest.frame;
    const FrameShape shape = frameShapeOf(&reference, count);
    sayUnusableShape(shape, reference);
    FrameOutputs made = prepareOutputs(reference, shape, count, imageLayout, outputCount);
    // From here on nothing of the host is called: the frames taken are the caller's.
    uint32_t taken = takeCameraSessionFrames(session, count, records, staging.pointer);
    for (uint32_t k = taken; k < count; ++k) {
        records[k] = SessionFrame{};
        records[k].status = qerrLostSync;
    }
    copyFrames(reference, shape, count, imageSize, imageLayout, made.data);
    fillOutputs(made, session, count);
    releaseSessionFrameMemory();
    handOut(made, outputCount, outputs);
}

mxArray *prepareStreamState(void) {
    mxArray *state = mxCreateStructMatrix(1, 1, stateFieldCount, const_cast<const char **>(stateFields));
    if (state == nullptr) {
        return nullptr;
    }
    for (int field = 0; field < stateFieldCount; ++field) {
        mxArray *value = mxCreateDoubleScalar(0);
        if (value == nullptr) {
            mxDestroyArray(state);
            return nullptr;
        }
        mxSetFieldByNumber(state, 0, field, value);
    }
    return state;
}

void fillStreamState(mxArray *prepared, const SessionStreamState *state) {
    const double values[] = {state->running ? 1.0 : 0.0,
                             static_cast<double>(state->delivered),
                             static_cast<double>(state->lostByCamera),
                             static_cast<double>(state->droppedByRing),
                             static_cast<double>(state->failedFrames),
                             static_cast<double>(state->inRing),
                             static_cast<double>(state->ringFrames)};
    static_assert(sizeof values / sizeof values[0] == stateFieldCount, "one value a field");
    for (int field = 0; field < stateFieldCount; ++field) {
        *mxGetPr(mxGetFieldByNumber(prepared, 0, field)) = values[field];
    }
}

void releaseSessionFrameMemory(void) {
    releasePixelBuffer(&staging);
    free(records);
    records = nullptr;
}
