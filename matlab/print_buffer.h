// The plug-in's printing during a grab: texts held in a buffer of its own until the camera is closed.
#ifndef TAVIK_MATLAB_PRINT_BUFFER_H
#define TAVIK_MATLAB_PRINT_BUFFER_H

// The host's printing can end the call too (Octave's mexPrintf allocates, and throws when the heap
// is exhausted), and a call ended while the camera is open leaves it locked. So the grab's texts go
// into a fixed buffer, allocated once with the plug-in and never per text, and reach the host after
// the close. Room for the longest grab there is (ten cameras listed, every number at its widest,
// every failure message, 1,421 bytes) nearly three times over.
enum { printBufferBytes = 4096 };

// The plug-in's sink for the grab: formats as printf does into the buffer and calls nothing of the
// host. What does not fit is cut at the buffer's end; the flush then adds the line
// "tavik_grab: (output cut)".
#if defined(__GNUC__)
int printIntoBuffer(const char *format, ...) __attribute__((format(printf, 1, 2)));
#else
int printIntoBuffer(const char *format, ...);
#endif

// Hands what the buffer holds to mexPrintf as one text, as it was printed, and empties the buffer
// first, so that a host that ends the call there leaves nothing to print twice.
void flushPrintBuffer(void);

// Empties the buffer without printing: what a call that the host ended left behind is not this call's.
void clearPrintBuffer(void);

#endif
