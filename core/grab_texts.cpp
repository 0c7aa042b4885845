// The texts of a grab kept in one block sized from the request, formatted without allocating.
#include "grab_texts.h"

#include <stdio.h>
#include <stdlib.h>

#include "grab_sequence.h"

namespace {

// a + b, or SIZE_MAX when it does not fit.
size_t addBounded(size_t a, size_t b) {
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

size_t multiplyBounded(size_t a, size_t b) {
    return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b;
}

}  // namespace

size_t grabTextBytesBound(uint32_t frameCount) {
    const size_t frames = frameCount > 0 ? frameCount : 1;
    return addBounded(grabSequenceTextBytes(grabTextsOutsideFrames), multiplyBounded(frames, grabSequenceTextBytes(grabTextsPerFrame)));
}

size_t grabTextCountBound(uint32_t frameCount) {
    const size_t frames = frameCount > 0 ? frameCount : 1;
    return addBounded(grabSequenceTextCount(grabTextsOutsideFrames), multiplyBounded(frames, grabSequenceTextCount(grabTextsPerFrame)));
}

bool reserveGrabTexts(GrabTexts *texts, uint32_t frameCount) {
    releaseGrabTexts(texts);
    const size_t bytes = grabTextBytesBound(frameCount);
    const size_t count = grabTextCountBound(frameCount);
    if (bytes == SIZE_MAX || count > (SIZE_MAX - bytes - 1) / sizeof(GrabTextEntry)) {
        return false;
    }
    // The entries first, where the block's alignment suits them; the text after them.
    void *block = malloc(count * sizeof(GrabTextEntry) + bytes + 1);
    if (block == nullptr) {
        return false;
    }
    texts->entries = static_cast<GrabTextEntry *>(block);
    texts->entryCapacity = count;
    texts->text = reinterpret_cast<char *>(texts->entries + count);
    texts->capacity = bytes;
    clearGrabTexts(texts);
    return true;
}

int keepGrabText(GrabTexts *texts, GrabTextKind kind, const char *format, va_list arguments) {
    if (texts->text == nullptr || texts->entryCount == texts->entryCapacity) {
        texts->cut = true;
        return 0;
    }
    const size_t room = texts->capacity - texts->used;
    char *end = texts->text + texts->used;
    int length = vsnprintf(end, room + 1, format, arguments);
    if (length < 0 || static_cast<size_t>(length) > room) {
        // Not kept in part: a cut text would read as if the run had said it.
        *end = '\0';
        texts->cut = true;
        return length;
    }
    texts->entries[texts->entryCount++] = GrabTextEntry{texts->used, static_cast<size_t>(length), kind};
    texts->used += static_cast<size_t>(length);
    return length;
}

void clearGrabTexts(GrabTexts *texts) {
    texts->used = 0;
    texts->entryCount = 0;
    texts->cut = false;
    if (texts->text != nullptr) {
        texts->text[0] = '\0';
    }
}

void releaseGrabTexts(GrabTexts *texts) {
    free(texts->entries);
    *texts = GrabTexts{};
}
