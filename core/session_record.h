// What a camera session holds, shared by its calls (camera_session.cpp) and its background stream (session_stream.cpp).
#ifndef TAVIK_CORE_SESSION_RECORD_H
#define TAVIK_CORE_SESSION_RECORD_H

#include <stdint.h>

#include "camera_session.h"
#include "qcam_driver.h"

// The running stream: its thread, its ring and the driver's buffers; made by the start, released by
// the stop (session_stream.cpp).
struct SessionStream;

struct CameraSession {
    uint32_t id;
    QCam_Handle handle;
    CameraListEntry camera;
    uint32_t imageSize;
    SessionStream *stream;          // null while no stream is started
    SessionStreamState stopped;     // the state at the last stop, answered while no stream is started
};

// Fills failure (when not null) with end, status and the text printf-formatted.
void setSessionFailure(SessionFailure *failure, RunEnd end, QCam_Err status, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

#endif
