// Buffers a recording's writer gives back to the stream from a thread of its own, for the stream to queue again.
#ifndef TAVIK_CORE_FRAME_HANDBACK_H
#define TAVIK_CORE_FRAME_HANDBACK_H

#include <stdint.h>

// A queue of buffer addresses, safe between threads: the writer hands back, the stream's loop takes.
// Made from the C heap before the run, by the front end, and released by it after its writer has
// stopped; no call here allocates, calls the host or can fail once it is made.
struct FrameHandBack;

// Room for capacity buffers at once (at least the ring's, streamRingBuffers). Null when the heap or
// the system cannot give it.
FrameHandBack *createFrameHandBack(uint32_t capacity);

// From any thread: buffer is the stream's again. A queue already holding capacity buffers ignores
// it (a writer that hands back more than it was lent).
void handBackFrameBuffer(FrameHandBack *handBack, void *buffer);

// The stream's loop: up to most buffers handed back since the last take, oldest first, into buffers;
// their number. wait: block until at least one is there (the loop has none left to queue).
uint32_t takeHandedBackBuffers(FrameHandBack *handBack, void **buffers, uint32_t most, bool wait);

// Buffers handed back and not yet taken.
uint32_t handedBackCount(FrameHandBack *handBack);

// Forgets the buffers handed back: a new run starts with none.
void clearFrameHandBack(FrameHandBack *handBack);

void releaseFrameHandBack(FrameHandBack *handBack);

#endif
