// A fixed buffer of texts, cut rather than overflowed, printed through the host in one go.
#include "print_buffer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "mex.h"

namespace {

const char cutLine[] = "tavik_grab: (output cut)\n";

// The texts, then room for a line end and the cut line, and the terminating zero.
struct PrintBuffer {
    char text[printBufferBytes + 1 + sizeof cutLine];
    size_t used;
    bool cut;
};
PrintBuffer held = {{0}, 0, false};

}  // namespace

int printIntoBuffer(const char *format, ...) {
    size_t room = printBufferBytes - held.used;
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(held.text + held.used, room + 1, format, arguments);
    va_end(arguments);
    if (length < 0) {
        held.text[held.used] = '\0';
        return length;
    }
    if (static_cast<size_t>(length) > room) {
        held.used = printBufferBytes;
        held.cut = true;
    } else {
        held.used += static_cast<size_t>(length);
    }
    return length;
}

void flushPrintBuffer(void) {
    if (held.used == 0 && !held.cut) {
        return;
    }
    if (held.cut) {
        if (held.used > 0 && held.text[held.used - 1] != '\n') {
            held.text[held.used++] = '\n';
        }
        memcpy(held.text + held.used, cutLine, sizeof cutLine);
    }
    held.used = 0;
    held.cut = false;
    mexPrintf("%s", held.text);
}

void clearPrintBuffer(void) {
    held.used = 0;
    held.cut = false;
    held.text[0] = '\0';
}
