// The JSON text each page keeps about its frame: the record, the camera and how the grab went.
#include "frame_file.h"

#include <stdio.h>

// Turns a page's frame record, camera ids and grab and close statuses into one line of JSON in the
// caller's buffer. The result is the text's length without its terminator, or 0 when it does not
// fit, which the page writers take as a failed save.
size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize) {
    CameraFrame none{};
    const CameraFrame *r = page->record != nullptr ? page->record : &none;
    char closeText[16];
    // An unknown close status becomes JSON null, so that it cannot be read as a status of 0.
    if (page->closeKnown) {
        snprintf(closeText, sizeof closeText, "%d", static_cast<int>(page->closeStatus));
    } else {
        snprintf(closeText, sizeof closeText, "%s", "null");
    }
    int length = snprintf(
        text, textSize,
        "{\"index\":%u,\"bufferSize\":%u,\"format\":%d,\"width\":%d,\"height\":%d,\"size\":%d,\"bits\":%u,"
        "\"frameNumber\":%u,\"bayerPattern\":%d,\"errorCode\":%d,\"timeStamp\":%d,\"cameraId\":%d,\"uniqueId\":%d,"
        "\"grabStatus\":%d,\"closeStatus\":%s}",
        static_cast<unsigned>(page->index), static_cast<unsigned>(r->bufferSize), static_cast<int>(r->format),
        static_cast<int>(r->width), static_cast<int>(r->height), static_cast<int>(r->size),
        static_cast<unsigned>(r->bits), static_cast<unsigned>(r->frameNumber), static_cast<int>(r->bayerPattern),
        static_cast<int>(r->errorCode), static_cast<int>(r->timeStamp), static_cast<int>(page->cameraId),
        static_cast<int>(page->uniqueId), static_cast<int>(page->grabStatus), closeText);
    // snprintf returns the length it needed: 100 characters for a 100-byte buffer have already
    // lost the last one.
    if (length < 0 || static_cast<size_t>(length) >= textSize) {
        return 0;
    }
    return static_cast<size_t>(length);
}
