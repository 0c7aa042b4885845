// Prints every field of the frame record that the driver fills in, and on a stream the stream's three.
#include "frame_report.h"

#include <stdint.h>
#include <string.h>

// Turns one frame record into text. printFrameReport has formatPointer write the buffer's address
// into a local array, then hands that and the other fields to the caller's sink, so the output
// goes wherever the sink sends it. A stamp adds three more lines, and one empty line closes the
// report with or without it.
void formatPointer(const void *pointer, char *text) {
    if (pointer == nullptr) {
        strcpy(text, "(null)");
        return;
    }
    // Written out by hand: the C library's %p neither pads to the full width nor agrees across platforms.
    static const char hexDigits[] = "0123456789abcdef";
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    const int digitCount = 2 * static_cast<int>(sizeof(void *));
    text[0] = '0';
    text[1] = 'x';
    // Filled from the last digit back, since value gives up its lowest four bits first; leading
    // zeros are kept. With 8-byte pointers digitCount is 16, so 0x1a2b puts 'b' at text[17] and
    // twelve zeros stand before "1a2b".
    for (int digit = digitCount - 1; digit >= 0; --digit) {
        text[2 + digit] = hexDigits[value & 0xF];
        value >>= 4;
    }
    text[2 + digitCount] = '\0';
}

void printFrameReport(MessageSink sink, const CameraFrame *frame, const FrameStamp *stamp) {
    char pointerText[pointerTextSize];
    formatPointer(frame->pBuffer, pointerText);
    sink("tavikmex_grab -\n"
         " origFrame.pBuffer: @%s\n"
         " origFrame.bufferSize: %d [bytes]\n"
         " origFrame.format: %d\n"
         " origFrame.width: %d [pixels]\n"
         " origFrame.height: %d [pixels]\n"
         " origFrame.size: %d [pixels]\n"
         " origFrame.bits: %d [bits/pixel]\n"
         " origFrame.frameNumber: %d\n"
         " origFrame.bayerPattern: %d\n"
         " origFrame.errorCode: %d\n"
         " origFrame.timeStamp: %d\n",
         pointerText, static_cast<int>(static_cast<int32_t>(frame->bufferSize)), frame->format, frame->width,
         frame->height, frame->size, static_cast<int>(frame->bits), static_cast<int>(frame->frameNumber),
         frame->bayerPattern, frame->errorCode, frame->timeStamp);
    if (stamp != nullptr) {
        sink(" stream.frameId: %llu\n"
             " stream.timeStampNs: %llu [ns]\n"
             " stream.lostBefore: %llu [frames]\n",
             static_cast<unsigned long long>(stamp->frameId), static_cast<unsigned long long>(stamp->timeStampNs),
             static_cast<unsigned long long>(stamp->lostBefore));
    }
    sink("\n");
}
