// The stand-in host's plug-in half (libmex): printing, and an error call that ends the gateway
// through longjmp, as the real host's does not return.
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "stand_in_host.h"

namespace {

jmp_buf *errorReturn = nullptr;

}  // namespace

extern "C" {

int mexPrintf(const char *format, ...) {
    char piece[standInMaxText];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    standInAddEvent('P');
    standInAppendText(standInRecordInProgress()->printed, piece);
    return length;
}

void mexErrMsgTxt(const char *message) {
    StandInRecord *record = standInRecordInProgress();
    standInAddEvent('E');
    record->raisedError = 1;
    standInAppendText(record->errorText, message);
    if (errorReturn != nullptr) {
        longjmp(*errorReturn, 1);
    }
    // Outside a gateway call there is nothing to end; a real host would never get here.
    fprintf(stderr, "stand-in host: error outside a gateway call: %s", message);
    abort();
}

int standInCallGateway(MexGateway gateway, int outputCount, mxArray *outputs[], int inputCount,
                       const mxArray *inputs[]) {
    *standInRecordInProgress() = StandInRecord{};
    jmp_buf here;
    errorReturn = &here;
    if (setjmp(here) != 0) {
        errorReturn = nullptr;
        return 0;
    }
    gateway(outputCount, outputs, inputCount, inputs);
    errorReturn = nullptr;
    return 1;
}

}  // extern "C"
