// A recording's pages written on a thread of their own, from the buffers a stream lends, so that writing overlaps acquisition.
#ifndef TAVIK_FRAMEFILE_FRAME_PAGE_WRITER_H
#define TAVIK_FRAMEFILE_FRAME_PAGE_WRITER_H

#include <stdint.h>

#include "frame_handback.h"
#include "frame_recording.h"
#include "grab_sequence.h"

// The hook of a recording on the stream queues each frame, its buffer lent (TakenFrame::bufferLent);
// the writer's thread writes its page from that buffer and hands the buffer back to the stream through
// handBack. It holds the newest frame until the next one comes, so that the last frame's page waits for
// the close wherever the stream ended. The thread touches only the recording and the C heap (libtiff's
// included): nothing of a host, no lock of one. Everything it takes is taken at the start.
struct FramePageWriter;

// Starts the thread, which has recording to itself until stopFramePageWriter. Null when the heap or
// the system gives no thread: the front end then writes its pages in the hook, lending nothing
// (a request without handBack).
FramePageWriter *startFramePageWriter(FrameRecording *recording, FrameHandBack *handBack);

// From the recording's hook: the frame queued for its page. False once the writer has failed (the
// save's failure is the recording's message): the hook stops the run; the buffer is handed back all
// the same. Never blocks for the writing.
bool queueFramePage(FramePageWriter *writer, const TakenFrame *taken);

// Pages written so far, for a progress line; from any thread.
uint32_t framePagesWrittenSoFar(const FramePageWriter *writer);

// After the run: every frame queued written but the newest, which the recording holds for
// finishFrameRecording; the thread ended and the writer freed. Null does nothing.
void stopFramePageWriter(FramePageWriter *writer);

#endif
