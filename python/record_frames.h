// tavik_grab's recording: a series grabbed into a few frames' memory, each frame written to its file as it comes.
#ifndef TAVIK_PYTHON_RECORD_FRAMES_H
#define TAVIK_PYTHON_RECORD_FRAMES_H

#include <pybind11/pybind11.h>

#include <stdint.h>

#include <string>

// A series recorded to path as it comes: on the driver's stream through a ring of buffers, each page
// written on a thread of its own; with stream false (or a driver without one) grabbed into one
// frame's buffer, each page written before the next grab. As runGrab: the GIL released while the
// driver works, the texts kept in one block taken before the load and logged through emit once the
// camera is closed, no C++ allocation from the load to the close. session and timeoutMs as runGrab's.
pybind11::dict runRecord(long long position, pybind11::object uniqueId, uint32_t frameCount, const std::string &path,
                         bool overwrite, bool progressWanted, const pybind11::object &emit,
                         const pybind11::object &progress, const pybind11::object &settings, bool stream,
                         uint32_t session, uint32_t timeoutMs);

#endif
