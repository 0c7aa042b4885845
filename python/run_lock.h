// One run of the driver at a time, across threads and a fork, with the run's texts kept for Python.
#ifndef TAVIK_PYTHON_RUN_LOCK_H
#define TAVIK_PYTHON_RUN_LOCK_H

#include <pybind11/pybind11.h>

#include <stdint.h>

#include <string>

#include "grab_texts.h"

// Python's logging levels for the two kinds of text.
enum { logDebug = 10, logWarning = 30 };

// Registered once, by the module: a child forked while another thread grabbed inherits the run lock
// held by a thread it does not have, and must refuse to grab rather than wait for good; a child
// forked with camera sessions open forgets them (their threads are the parent's) and refuses as well.
void afterForkInChild();

// True in a child forked while a run was under way: its runs are refused with forkedMessage.
bool forkedDuringGrab();
extern const char *const forkedMessage;

// Raises when called from a recording's callback or signal handlers: a grab, listing or driver
// query asked from there would wait for good on the run lock, which the recording holds.
void refuseInsideRecording();

// Set on the thread that runs a recording's callback or signal handlers, while they run.
void markInsideRecording(bool inside);

// The sinks the sequence writes through: printf-like and without context, so they keep into the
// locked run's keeper, progress at DEBUG and the rest at WARNING.
int progressSink(const char *format, ...);
int failureSink(const char *format, ...);

// The keeper the sinks write into, for the run that holds the lock (a recording lets later frames'
// texts go there). Touched by nothing else.
GrabTexts *lockedRunTexts();

// What runs under the lock, with the caller's context.
typedef void (*LockedWork)(void *context);

// The sequence every call into the driver takes, written once: the GIL released, the run counted
// for the fork guard, the lock held, the keeper's block taken for textFrames frames before the
// driver is loaded (from then on nothing is allocated until the close), work(context) run with the
// sinks writing into it, and the block handed over to *texts, the run's now. False: no block could
// be had; work was not run and *texts is untouched.
bool runLockedWithTexts(uint32_t textFrames, LockedWork work, void *context, GrabTexts *texts);

// Gives the run's texts back on every path out of a call, an exception's included.
struct OwnedTexts {
    GrabTexts *texts;
    ~OwnedTexts() { releaseGrabTexts(texts); }
};

// Hands the run's texts to emit(level, text), each without its line ends; with the GIL held.
void flushMessages(const GrabTexts *texts, const pybind11::object &emit);

// text without its line ends, as the package logs and raises it.
std::string withoutLineEnd(const char *text);

#endif
