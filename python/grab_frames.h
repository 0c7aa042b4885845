// tavik_grab's grab and camera list: one run of the sequence, its frames as one NumPy array.
#ifndef TAVIK_PYTHON_GRAB_FRAMES_H
#define TAVIK_PYTHON_GRAB_FRAMES_H

#include <pybind11/pybind11.h>

#include <stdint.h>

// One run of the sequence. The GIL is released while the driver works; the texts are logged through
// emit(level, text) once the camera is closed. The dictionary tells the package what happened; the
// package raises. position -1 is the first camera; unique_id None chooses by position. as_series:
// the frames come as a (frames, height, width) array, whatever their number. stream false: one
// acquisition per frame, even where the driver has a stream. settings is the text the package built
// and checked, or None.
pybind11::dict runGrab(long long position, pybind11::object uniqueId, uint32_t frameCount, bool listOnly,
                       bool progressWanted, bool asSeries, bool stream, const pybind11::object &settings,
                       const pybind11::object &emit);

// FrameInfo's field names, in the order of the core's table of fields, which the records' values follow.
pybind11::tuple frameInfoFieldNames();

#endif
