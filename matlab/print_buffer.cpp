// The plug-in's texts of a grab in the core's keeper, printed through the host in one go.
#include "print_buffer.h"

#include <stdarg.h>

#include "grab_texts.h"
#include "mex.h"

namespace {

const char cutLine[] = "tavik_grab: (output cut)\n";

// The sink takes no context: the plug-in runs one grab at a time, and this is its keeper.
GrabTexts held = {};

}  // namespace

bool reservePrintBuffer(uint32_t frameCount) {
    return reserveGrabTexts(&held, frameCount);
}

int printIntoBuffer(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = keepGrabText(&held, grabTextReport, format, arguments);
    va_end(arguments);
    return length;
}

void flushPrintBuffer(void) {
    if (held.used == 0 && !held.cut) {
        return;
    }
    // Emptied before the host is called, yet not overwritten: the block stays held, and the texts
    // (whole, each zero-terminated after the last) are read from it.
    const bool cut = held.cut;
    held.used = 0;
    held.entryCount = 0;
    held.cut = false;
    const char *text = held.text != nullptr ? held.text : "";
    if (cut) {
        mexPrintf("%s%s", text, cutLine);
    } else {
        mexPrintf("%s", text);
    }
}

void releasePrintBuffer(void) {
    releaseGrabTexts(&held);
}
