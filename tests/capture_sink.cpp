// Formats into a growing string, as printf would format onto a terminal.
#include "capture_sink.h"

#include <stdarg.h>
#include <stdio.h>

std::string capturedText;

int captureSink(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length > 0) {
        std::string piece(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&piece[0], piece.size(), format, arguments);
        piece.resize(static_cast<size_t>(length));
        capturedText += piece;
    }
    va_end(arguments);
    return length;
}
