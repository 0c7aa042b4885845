// One run of the driver at a time, across threads and a fork, with the run's texts kept for Python.
#include "run_lock.h"

#include <stdarg.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "camera_session.h"
#include "run_ends.h"

namespace py = pybind11;

namespace {

// The keeper the sinks write into: they are printf-like and take no context. Touched only by the
// run that holds runLock, which takes its block over before it lets the lock go.
GrabTexts keptTexts = {};
std::mutex runLock;

// Runs between entering the wait for runLock and leaving it: counted apart from the lock, so that a
// process forked while one was under way can tell, although the lock it inherited is held.
std::atomic<int> runsUnderWay{0};
bool forkedWhileRunning = false;

// Set on the thread that runs a recording's callback or signal handlers: a grab, listing or driver
// query asked from there would wait for good on runLock, which the recording holds.
thread_local bool insideRecording = false;

}  // namespace

const char *const forkedMessage = runEndRow(runEndForked)->text;

void refuseInsideRecording() {
    if (insideRecording) {
        throw std::runtime_error("tavik_grab: A recording's progress callback cannot grab: the recording holds the camera.");
    }
}

void markInsideRecording(bool inside) {
    insideRecording = inside;
}

void afterForkInChild() {
    if (runsUnderWay.load() > 0) {
        forkedWhileRunning = true;
    }
    // The parent's sessions are not the child's: forgotten, so that nothing of the child closes their
    // cameras, and with their threads gone the driver's state is as little to be trusted.
    if (abandonEveryCameraSession() > 0) {
        forkedWhileRunning = true;
    }
}

bool forkedDuringGrab() {
    return forkedWhileRunning;
}

int progressSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepGrabText(&keptTexts, grabTextProgress, format, arguments);
    va_end(arguments);
    return 0;
}

int failureSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    keepGrabText(&keptTexts, grabTextReport, format, arguments);
    va_end(arguments);
    return 0;
}

GrabTexts *lockedRunTexts() {
    return &keptTexts;
}

bool runLockedWithTexts(uint32_t textFrames, LockedWork work, void *context, GrabTexts *texts) {
    bool textsKept = false;
    {
        py::gil_scoped_release released;
        ++runsUnderWay;
        {
            std::lock_guard<std::mutex> serialised(runLock);
            // The texts' block, before the driver is loaded: from the open to the close nothing is allocated.
            textsKept = reserveGrabTexts(&keptTexts, textFrames);
            if (textsKept) {
                work(context);
                // The block is this run's now: the next run takes its own.
                *texts = keptTexts;
                keptTexts = GrabTexts{};
            }
        }
        --runsUnderWay;
    }
    return textsKept;
}

void flushMessages(const GrabTexts *texts, const py::object &emit) {
    for (size_t k = 0; k < texts->entryCount; ++k) {
        const GrabTextEntry &entry = texts->entries[k];
        size_t length = entry.length;
        while (length > 0 && texts->text[entry.offset + length - 1] == '\n') {
            --length;
        }
        emit(static_cast<int>(entry.kind == grabTextProgress ? logDebug : logWarning),
             py::str(texts->text + entry.offset, length));
    }
}

std::string withoutLineEnd(const char *text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}
