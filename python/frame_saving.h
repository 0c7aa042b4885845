// The Python module's saving of frames to TIFF, PNG and PGM files, over the frame-file library.
#ifndef TAVIK_PYTHON_FRAME_SAVING_H
#define TAVIK_PYTHON_FRAME_SAVING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdint.h>

#include <string>

#include "frame_file.h"
#include "run_ends.h"

// The end of the table of ends a refusal of the frame file is: a bad argument, an existing file, or
// another failure to save.
RunEnd saveRefusalEnd(FrameFileCheck refusal);

// None when path can take frameCount frames, else (kind, message), kind the end's name in the table of
// ends: "bad_argument" (the extension, a series into a one-frame format), "file_exists" or "save_failed"
// (the folder, or the writer's temporary file that cannot be made: the file is opened and removed).
pybind11::object checkSave(const std::string &path, uint32_t frameCount, bool overwrite);

// The frames (2-D unsigned arrays, C order, this machine's byte order) with their FrameInfo objects
// (or None: a page of what the array implies), one page each, whose fields are read by the names of
// the core's table (frame_fields.h). None when saved, else (kind, message) as checkSave's;
// ValueError, naming the field, for a FrameInfo value its record cannot hold, or an array whose
// shape or element its FrameInfo contradicts.
pybind11::object saveFrames(const std::string &path, const pybind11::list &arrays, const pybind11::list &infos,
                            bool overwrite);

#endif
