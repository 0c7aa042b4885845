// The Python front end's pixel memory: zeroed blocks that a NumPy array can own and give back.
#ifndef TAVIK_PYTHON_FRAME_MEMORY_H
#define TAVIK_PYTHON_FRAME_MEMORY_H

#include <stddef.h>

// A zeroed block of byteCount bytes (a valid one for 0 bytes too), or null when memory is short.
// It comes from the C heap as NumPy's own zeroed arrays do, which takes large blocks straight from
// the system already zeroed; from the plug-in's large-frame size up its interior is advised into
// huge pages, as the plug-in's is.
void *allocateFrameMemory(size_t byteCount);

// Gives back a block of allocateFrameMemory; nothing for null.
void releaseFrameMemory(void *block);

#endif
