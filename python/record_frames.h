// tavik_grab's recording: a series grabbed into one frame's buffer, each frame written to its file as it comes.
#ifndef TAVIK_PYTHON_RECORD_FRAMES_H
#define TAVIK_PYTHON_RECORD_FRAMES_H

#include <pybind11/pybind11.h>

#include <stdint.h>

#include <string>

// A series grabbed into one frame's buffer, each frame written to path as it comes. As runGrab: the
// GIL released while the driver works, the texts kept in one block taken before the load and logged
// through emit once the camera is closed, no C++ allocation from the load to the close.
pybind11::dict runRecord(long long position, pybind11::object uniqueId, uint32_t frameCount, const std::string &path,
                         bool overwrite, bool progressWanted, const pybind11::object &emit,
                         const pybind11::object &progress, const pybind11::object &settings);

#endif
