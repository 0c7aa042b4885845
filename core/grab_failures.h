// The steps whose failure ends a grab, and everything each front end says of one: one table.
#ifndef TAVIK_CORE_GRAB_FAILURES_H
#define TAVIK_CORE_GRAB_FAILURES_H

#include <stddef.h>

// The steps whose failure ends the grab. A front end that tells its failures apart (the plug-in's
// error identifiers, Python's exceptions) goes by the step, never by the text, which may be reworded.
// A new step is an enumerator here and its row in the table (grab_failures.cpp).
enum GrabStep {
    grabStepNone,  // no step failed
    grabStepLoad,
    grabStepList,
    grabStepOpen,
    grabStepInfo,
    grabStepAllocation,
    grabStepCount
};

// One row of the table: what every front end calls a failure of step.
struct GrabFailure {
    GrabStep step;
    const char *name;        // Python's GrabError.step: "load", "list", "open", "info", "allocation"
    const char *message;     // what the sequence hands to fail, with its line end
    const char *identifier;  // the plug-in's error identifier, "tavik_grab:loadFailed" and so on
    const char *exception;   // the Python exception class raised for it, "LoadError" and so on
};

// The row of step; null for grabStepNone and anything out of range.
const GrabFailure *grabFailureOf(GrabStep step);

// The rows in the order of the steps, for a front end that lists them all (the Python package's
// table of exceptions, written from this at build time).
const GrabFailure *grabFailureRows(size_t *rowCount);

// The message that a failure of step hands to fail. Null for grabStepNone and anything out of range.
const char *grabFailureMessage(GrabStep step);

#endif
