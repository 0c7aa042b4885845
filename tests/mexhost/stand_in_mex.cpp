// The stand-in host's plug-in half (libmex): printing (which can end the call, as an allocation can),
// the exit function, and the end of a call by the plug-in's error or the host's own, through longjmp,
// since neither returns in a real host.
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "stand_in_private.h"

namespace {

jmp_buf *callEnd = nullptr;
void (*pluginAtExit)(void) = nullptr;

[[noreturn]] void endTheCall() {
    longjmp(*callEnd, 1);
}

[[noreturn]] void raisePluginError(const char *identifier, const char *message) {
    StandInRecord *record = standInRecordInProgress();
    standInAddEvent('E');
    record->raisedError = 1;
    standInAppendText(record->errorText, message);
    snprintf(record->errorIdentifier, sizeof record->errorIdentifier, "%s", identifier);
    if (callEnd != nullptr) {
        endTheCall();
    }
    // Outside a gateway call there is nothing to end; a real host would never get here.
    fprintf(stderr, "stand-in host: error outside a gateway call: %s", message);
    abort();
}

}  // namespace

extern "C" {

// Octave formats the text into a string of its own, which it allocates: with the heap exhausted, or
// when the test has the host run out, printing ends the call like any allocation.
int mexPrintf(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    standInAddEvent('P');
    if (length < 0) {
        return length;
    }
    size_t bytes = static_cast<size_t>(length) + 1;
    standInAskForMemory(bytes);
    char *text = static_cast<char *>(malloc(bytes));
    if (text == nullptr) {
        standInEndCallOutOfMemory(bytes);
    }
    va_start(arguments, format);
    vsnprintf(text, bytes, format, arguments);
    va_end(arguments);
    standInAppendText(standInRecordInProgress()->printed, text);
    free(text);
    return length;
}

void mexErrMsgTxt(const char *message) {
    raisePluginError("", message);
}

void mexErrMsgIdAndTxt(const char *identifier, const char *format, ...) {
    char message[standInMaxText];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    raisePluginError(identifier, message);
}

int mexAtExit(void (*atExit)(void)) {
    pluginAtExit = atExit;
    return 0;
}

int standInUnloadPlugin(void) {
    void (*atExit)(void) = pluginAtExit;
    pluginAtExit = nullptr;
    if (atExit == nullptr) {
        return 0;
    }
    standInAddEvent('U');
    atExit();
    return 1;
}

int standInCallGateway(MexGateway gateway, int outputCount, mxArray *outputs[], int inputCount,
                       const mxArray *inputs[]) {
    enum { maxSlots = 16 };
    mxArray *slotsBefore[maxSlots];
    // The first slot is there even when no output is asked for, as in the real hosts (ans).
    const int savedSlots = outputCount > maxSlots ? maxSlots : outputCount > 1 ? outputCount : 1;
    for (int k = 0; k < savedSlots; ++k) {
        slotsBefore[k] = outputs[k];
    }
    standInBeginCall();
    jmp_buf here;
    callEnd = &here;
    standInSetCallEnder(endTheCall);
    if (setjmp(here) != 0) {
        callEnd = nullptr;
        standInSetCallEnder(nullptr);
        standInFinishCall(0, savedSlots, outputs);
        for (int k = 0; k < savedSlots; ++k) {
            outputs[k] = slotsBefore[k];
        }
        return 0;
    }
    gateway(outputCount, outputs, inputCount, inputs);
    callEnd = nullptr;
    standInSetCallEnder(nullptr);
    standInFinishCall(1, savedSlots, outputs);
    return 1;
}

}  // extern "C"
