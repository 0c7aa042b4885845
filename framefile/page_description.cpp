// The JSON text each page keeps about its frame: the index, then the record's fields by the core's table.
#include "frame_page.h"

#include <stdio.h>

#include "frame_fields.h"

size_t describeFramePage(const FrameFilePage *page, char *text, size_t textSize) {
    CameraFrame none{};
    const FrameRecordValues values{page->record != nullptr ? *page->record : none, page->cameraId, page->uniqueId,
                                   page->grabStatus, page->closeStatus, page->stamp};
    size_t length = 0;
    // Each piece is written where the last ended; one that did not fit means the text is too small.
    auto append = [&](int written) {
        if (written < 0 || static_cast<size_t>(written) >= textSize - length) {
            return false;
        }
        length += static_cast<size_t>(written);
        return true;
    };
    if (textSize == 0 || !append(snprintf(text, textSize, "{\"index\":%u", static_cast<unsigned>(page->index)))) {
        return 0;
    }
    for (const FrameField &field : frameFields) {
        bool appended;
        if (field.id == frameFieldCloseStatus && !page->closeKnown) {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":null", field.pageKey));
        } else if (field.heldWidth == frameFieldUnsigned64) {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":%llu", field.pageKey,
                                       static_cast<unsigned long long>(frameFieldWideValue(&field, &values))));
        } else {
            appended = append(snprintf(text + length, textSize - length, ",\"%s\":%lld", field.pageKey,
                                       static_cast<long long>(frameFieldValue(&field, &values, field.heldWidth))));
        }
        if (!appended) {
            return 0;
        }
    }
    if (!append(snprintf(text + length, textSize - length, "}"))) {
        return 0;
    }
    return length;
}
