// One run of the sequence for Python: its record, its front end, the camera asked for, and how it ended.
#ifndef TAVIK_PYTHON_GRAB_RUN_H
#define TAVIK_PYTHON_GRAB_RUN_H

#include <pybind11/pybind11.h>

#include <stdint.h>

#include <string>

#include "grab_sequence.h"
#include "grab_texts.h"
#include "run_ends.h"

// What one run gathers while the driver works, without the GIL: the failure that ended it and an
// exception that Python raised between two frames, in memory taken before the driver is loaded.
// The fail and the per-frame hook find it through their context.
struct PythonRun {
    char failure[grabFailureTextBytes];  // the longest message fail receives: a setting refused with its reason
    PyObject *interruption[3];  // type, value, traceback as PyErr_Fetch leaves them; null when none
    GrabTexts texts;            // the run's texts, once it is over (see runLockedWithTexts)
    uint32_t frameCount;        // the frames asked: after the last, no series is left to stop
};

// The Python front end of run: the locked run's sinks, the frame memory NumPy arrays take over, a
// fail that keeps the failure's text in run and returns, a driver found loaded accepted.
GrabFrontEnd pythonFrontEnd(PythonRun *run);

// The name the package knows an end by, from the core's table of ends; None for a failure that names
// no step, which the package raises as a plain GrabError.
pybind11::object endName(RunEnd end);

// Gives a block of the run's allocator back, for a std::unique_ptr that holds it.
struct BlockRelease {
    void operator()(void *block) const;
};

// A dictionary that says the run ended at step without the driver: nothing was loaded, or the
// frames could not be given once the camera was closed.
pybind11::dict refusedAt(GrabStep step, const std::string &message);

// The run refused in a child forked while another thread was grabbing.
pybind11::dict refusedAfterFork();

// The camera a run asks for: by unique_id when one is given, else by position (-1: the first camera).
void chooseCamera(GrabRequest *request, long long position, const pybind11::object &uniqueId);

// How a run of the sequence ended, as the package reads it from every run: the end's name; for a
// failed step the driver's status (None when the failure was not the driver's); the message of a run
// that handed nothing back.
pybind11::dict runEnded(const GrabOutcome &outcome, bool handedBack, const PythonRun &run);

// The sequence under the run lock: on the camera session of this id when it is not 0 (*badSession
// set, nothing run, when no session has it), else the one-call grab.
bool runOnSessionOrAlone(const GrabFrontEnd *frontEnd, const GrabRequest *request, CameraFrame *frames,
                         GrabOutcome *outcome, uint32_t session, bool *badSession);

// The dictionary of a call on a session that no longer is (closed, or never opened).
pybind11::dict badSessionEnd();

#endif
