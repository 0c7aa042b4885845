// tavik_grab's camera sessions: the open and close, the background stream's frames, the features, each a call of the package's Session.
#ifndef TAVIK_PYTHON_SESSION_CALLS_H
#define TAVIK_PYTHON_SESSION_CALLS_H

#include <pybind11/pybind11.h>

#include <stdint.h>

// Every call answers a dictionary whose "end" names the end of the core's table (None: it did what it
// was asked), with "status" and "message" for a failure, as the grab's do; the package raises. The
// package calls one at a time on a session (its lock), from any thread; the GIL is released while
// the driver works and while a call waits for frames, which it does in short slices, Python's signal
// handlers run between them: Ctrl-C ends the wait with KeyboardInterrupt and takes nothing.

// Opens the camera as a grab chooses it (position -1: the first; unique_id None: by position) with
// settings applied, its texts logged through emit: "id", "camera" (the list entry's tuple) and
// "image_size" when it opened.
pybind11::dict openSession(long long position, pybind11::object uniqueId, const pybind11::object &settings,
                           bool progressWanted, const pybind11::object &emit);

// Closes the session (its stream stopped first), the close's failure logged: "close_status".
pybind11::dict closeSession(uint32_t id, const pybind11::object &emit);

// At the interpreter's exit: every wait for frames ends at its next slice (its call answers the
// session closed), so that a daemon thread leaves its call before the sessions are closed.
void endSessionWaits();

// Closes every session of the process: their number. For the interpreter's exit.
uint32_t closeEverySession();

// The background stream: started with a ring of ringFrames (0: the core's default), one acquisition
// per frame when stream is false; stopped; its state ("running", "delivered", "lost", ...).
pybind11::dict startSessionStream(uint32_t id, uint32_t ringFrames, bool stream);
pybind11::dict stopSessionStream(uint32_t id);
pybind11::dict sessionStreamState(uint32_t id);

// The oldest count frames (at most the ring's size), once all have come: "frames", a (count, height,
// width) array, and "records", their FrameInfo tuples, "sequences" their places in the stream.
// timeoutMs < 0 waits for good. Nothing is taken unless all count are there.
pybind11::dict takeSessionFrames(uint32_t id, uint32_t count, long long timeoutMs);

// The newest frame, left in the ring, once its sequence is above afterSequence: "frame", "record",
// "sequence".
pybind11::dict peekSessionFrame(uint32_t id, uint64_t afterSequence, long long timeoutMs);

// The features: "value"; nothing; "features", tuples (name, type, readable, writable, minimum,
// maximum, unit) with None for a range the driver does not give; nothing.
pybind11::dict getSessionFeature(uint32_t id, const std::string &name);
pybind11::dict setSessionFeatures(uint32_t id, const std::string &settings);
pybind11::dict listSessionFeatures(uint32_t id);
pybind11::dict executeSessionFeature(uint32_t id, const pybind11::object &name);

#endif
