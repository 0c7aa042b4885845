// The grab that both deliverables run, parameterised by the front end that calls it.
#ifndef TAVIK_CORE_GRAB_SEQUENCE_H
#define TAVIK_CORE_GRAB_SEQUENCE_H

#include "message_sink.h"
#include "qcam_driver.h"

// What a front end hands the grab: where text goes, how the pixel buffer is allocated, what a
// failure that ends the grab does, and whether a driver found already loaded is acceptable.
struct GrabFrontEnd {
    MessageSink sink;
    void *(*allocZeroed)(uint32_t byteCount);  // exactly byteCount bytes, all zero; null when none
    void (*fail)(const char *message);         // may return (console) or not (the plug-in's host error)
    bool acceptLoadedDriver;
};

// The steps whose failure ends the grab. A front end that tells its failures apart (the plug-in's
// error identifiers) goes by the step, never by the text, which may be reworded.
enum GrabStep {
    grabStepNone,  // no step failed
    grabStepLoad,
    grabStepList,
    grabStepOpen,
    grabStepInfo,
    grabStepAllocation,
    grabStepCount
};

// The message that a failure of step hands to fail: the one place these texts are written. Null for
// grabStepNone and anything out of range.
const char *grabFailureMessage(GrabStep step);

// How a run ended, for front ends that want more than the yes/no of runGrabSequence.
enum GrabEnd {
    grabEndedByFailure,   // load, listing, open, information query or allocation failed
    grabNoCamera,
    grabCameraInUse,
    grabFrameHandedBack   // the grab was attempted; grabStatus and closeStatus say how it went
};

struct GrabOutcome {
    GrabEnd end;
    GrabStep failedStep;     // set before fail is called; grabStepNone unless end is grabEndedByFailure
    uint32_t allocatedSize;  // bytes of the buffer from allocZeroed, whatever the driver leaves in bufferSize
    QCam_Err grabStatus;
    QCam_Err closeStatus;
    CameraListEntry openedCamera;  // the list entry that was opened, as the driver listed it; zero before the open
};

// Runs one grab. True: frame holds the record as the driver left it, pBuffer is the zeroed buffer
// from allocZeroed and the caller now owns it. False: nothing was allocated and nothing is left to do.
bool runGrabSequence(const GrabFrontEnd *frontEnd, CameraFrame *frame, GrabOutcome *outcome = nullptr);

#endif
