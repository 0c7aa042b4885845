// The NumPy array of a run's frames: the driver's own buffer where it holds the frames as they are.
#ifndef TAVIK_PYTHON_FRAME_ARRAY_H
#define TAVIK_PYTHON_FRAME_ARRAY_H

#include <pybind11/numpy.h>

#include <string>
#include <vector>

#include "qcam_driver.h"

// What the array's making has to say, in the plug-in's words without line ends (depth not
// supported, a size no array can have, a frame of a series unlike the first).
typedef std::vector<std::string> FrameWarnings;

// The frames of one run, each in its own part of frameBytes bytes of block (from
// allocateFrameMemory), as one unsigned array: (height, width) for one frame, (frames, height,
// width) for a series (asSeries). Geometry, depth, and which frames keep their bytes follow the
// core's series rules (frame_series.h): a frame whose grab failed, or that differs, reads zero.
// The array takes block over and frees it when it goes; where it cannot view block it copies, and
// block is freed here. False, with *array untouched, when no memory can hold the copy (the caller
// raises the allocation's error); the block is freed then too. Called with the GIL held; block is
// freed on every path, an exception's included.
bool frameArray(void *block, size_t frameBytes, const CameraFrame *frames, const QCam_Err *grabStatuses,
                uint32_t frameCount, bool asSeries, FrameWarnings *warnings, pybind11::array *array);

#endif
