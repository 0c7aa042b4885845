// The console's field-by-field print of a grabbed frame record.
#ifndef TAVIK_CONSOLE_FRAME_REPORT_H
#define TAVIK_CONSOLE_FRAME_REPORT_H

#include <stddef.h>

#include "frame_stamp.h"
#include "message_sink.h"
#include "qcam_driver.h"

// "0x" and two lowercase hex digits per byte of a pointer, or "(null)"; text needs room for
// pointerTextSize characters, the terminating zero included.
enum { pointerTextSize = 2 + 2 * sizeof(void *) + 1 };
void formatPointer(const void *pointer, char *text);

// The record's fields as origFrame.NAME lines; with a stamp (a frame of a run that streamed) its three
// fields after them as stream.NAME lines. Null: the report of one acquisition per frame, as ever.
void printFrameReport(MessageSink sink, const CameraFrame *frame, const FrameStamp *stamp);

#endif
