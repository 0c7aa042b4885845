// The keeper of a grab's texts while the camera is open: one block from the C heap, taken before the
// driver is loaded and large enough for everything the run can print, so that nothing is allocated,
// and nothing cut, until the front end hands the texts on after the close.
#ifndef TAVIK_CORE_GRAB_TEXTS_H
#define TAVIK_CORE_GRAB_TEXTS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// Which sink a text came through, for a front end that treats them apart (Python logs the progress
// at DEBUG and the rest at WARNING); the plug-in prints them all alike.
enum GrabTextKind { grabTextProgress, grabTextReport };

struct GrabTextEntry {
    size_t offset;   // into GrabTexts::text
    size_t length;   // with the text's own line ends
    GrabTextKind kind;
};

// Zero-initialised, it keeps nothing: every text is then counted as cut.
struct GrabTexts {
    char *text;              // the texts one after another, in order, zero-terminated
    size_t capacity;         // bytes of text it holds, the terminating zero not counted
    size_t used;
    GrabTextEntry *entries;  // one per text kept
    size_t entryCapacity;
    size_t entryCount;
    bool cut;                // a text did not fit; never for a run within grabTextBytesBound
};

// How much a run of frameCount frames (0 counts as 1) can print through the sinks, at most: the
// banner, the load, the count and a full list of ten at the widest numbers, every failure message
// with the widest unknown status, one failed grab and a changed buffer address per frame, and the
// close's failure. Counted in size_t; SIZE_MAX when that does not fit.
size_t grabTextBytesBound(uint32_t frameCount);
size_t grabTextCountBound(uint32_t frameCount);

// Takes one block from the C heap for the bounds of frameCount frames, after giving back what texts
// held before. False when the heap cannot give it (texts then keeps nothing).
bool reserveGrabTexts(GrabTexts *texts, uint32_t frameCount);

// Formats as vprintf does into the block, with no allocation and no host call. A text that does
// not fit whole is not kept and sets cut. Answers the text's length, as printf does.
int keepGrabText(GrabTexts *texts, GrabTextKind kind, const char *format, va_list arguments);

// Forgets the texts kept; the block stays for the next run.
void clearGrabTexts(GrabTexts *texts);

// Gives the block back; texts keeps nothing afterwards.
void releaseGrabTexts(GrabTexts *texts);

#endif
