// The plug-in's printing during a grab: texts kept in the core's keeper until the camera is closed.
#ifndef TAVIK_MATLAB_PRINT_BUFFER_H
#define TAVIK_MATLAB_PRINT_BUFFER_H

#include <stdint.h>

// The host's printing can end the call too (Octave's mexPrintf allocates, and throws when the heap
// is exhausted), and a call ended while the camera is open leaves it locked. So the grab's texts go
// into one block of the C heap, taken before the driver is loaded and sized for everything a run of
// the call's frames can print (grab_texts.h), and reach the host after the close.

// Takes the block for a run of frameCount frames, after giving back one that an ended call left.
// False when the heap cannot give it: nothing is loaded then.
bool reservePrintBuffer(uint32_t frameCount);

// The plug-in's sink for the grab: formats as printf does into the block and calls nothing of the
// host. A text that does not fit (never within the reserved bound) is left out, and the flush then
// adds the line "tavik_grab: (output cut)".
#if defined(__GNUC__)
int printIntoBuffer(const char *format, ...) __attribute__((format(printf, 1, 2)));
#else
int printIntoBuffer(const char *format, ...);
#endif

// Hands what the block holds to mexPrintf as one text, as it was printed, and empties it first, so
// that a host that ends the call there leaves nothing to print twice. The block stays held until the
// next reservePrintBuffer or releasePrintBuffer, so that the host's ending the call loses nothing.
void flushPrintBuffer(void);

// Gives the block back: at the unload.
void releasePrintBuffer(void);

#endif
