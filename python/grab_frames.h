// tavik_grab's grab and camera list: one run of the sequence, its frames as one NumPy array.
#ifndef TAVIK_PYTHON_GRAB_FRAMES_H
#define TAVIK_PYTHON_GRAB_FRAMES_H

#include <pybind11/pybind11.h>

#include <stdint.h>

#include "frame_stamp.h"
#include "qcam_driver.h"

// One run of the sequence. The GIL is released while the driver works; the texts are logged through
// emit(level, text) once the camera is closed. The dictionary tells the package what happened; the
// package raises. position -1 is the first camera; unique_id None chooses by position. as_series:
// the frames come as a (frames, height, width) array, whatever their number. stream false: one
// acquisition per frame, even where the driver has a stream. settings is the text the package built
// and checked, or None.
// session: a camera session's id (its camera and settings are the session's; position and unique_id
// unused), 0 for the one-call grab; timeout_ms: a take's wait on the stream, 0 the sequence's own.
pybind11::dict runGrab(long long position, pybind11::object uniqueId, uint32_t frameCount, bool listOnly,
                       bool progressWanted, bool asSeries, bool stream, const pybind11::object &settings,
                       const pybind11::object &emit, uint32_t session, uint32_t timeoutMs);

// One frame's FrameInfo values, in the order of the core's table of fields (FRAME_INFO_FIELDS).
pybind11::tuple frameTuple(const CameraFrame &frame, const CameraListEntry &camera, QCam_Err grabStatus,
                           QCam_Err closeStatus, const FrameStamp &stamp);

// FrameInfo's field names, in the order of the core's table of fields, which the records' values follow.
pybind11::tuple frameInfoFieldNames();

#endif
