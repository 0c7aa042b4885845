// The GenICam driver's state for the process: its settings and the table of the cameras it has listed.
#ifndef TAVIK_GENICAM_STATE_H
#define TAVIK_GENICAM_STATE_H

#include <stdint.h>

#include <arv.h>

#include "genicam_frame_ids.h"
#include "genicam_settings.h"
#include "genicam_tables.h"
#include "qcam_driver.h"

enum {
    genicamMaxCameras = 32,  // cameras the driver can name in one process
    genicamCameraKeySize = 128
};

// What the first grab of a series asks the camera before its frame. It stays with the kept stream:
// while that lives, nothing has changed the camera (settings end it), so a series asks no more of it.
// A stream's start asks the same.
struct SeriesLayout {
    uint32_t pixelFormat;
    guint payload;
    gint width;
    gint height;
    bool switched;               // the camera's acquisition mode set for the series' grabs (single
                                 // frame) or for the stream (continuous)
    ArvAcquisitionMode ownMode;  // its mode before, put back when the series or the stream ends
};

// A continuous acquisition of the open (TavikDriver_StreamStart), from its start to its stop or the close.
struct StreamRun {
    bool running;
    ArvStream *stream;  // holds the caller's queued and filled buffers
    SeriesLayout layout;
    uint32_t bufferSize;
    FrameIdWidth idWidth;
    FrameIdCount ids;
    // The camera's last sign of life (a frame, or an answer to our question), monotonic microseconds;
    // when the next question may be asked; and the questions left unanswered since that sign.
    gint64 lastSign;
    gint64 nextQuestion;
    int unanswered;
};

// A camera the driver has listed: its place in the table is its cameraId (index + 1), and, while it
// is open, its handle, so that ids stay the same for the process however often the list is asked.
struct CameraRecord {
    char key[genicamCameraKeySize];  // what makes two listings the same camera
    char deviceId[genicamCameraKeySize];
    char address[genicamAddressTextSize];
    bool byAddress;
    int interfaceIndex;  // the GenicamInterface that found it, when not named by address
    int32_t cameraType;
    int32_t uniqueId;
    bool heldElsewhere;  // at the latest listing, another program held its control channel
    ArvCamera *camera;  // non-null while open
    ArvStream *stream;  // kept from a grab whose frame came back whole, for the next grab; or null
    bool inSeries;      // layout holds what the series' first grab asked; the mode switched stays so
    SeriesLayout layout;
    StreamRun run;      // running while the caller streams; a grab then answers qerrBusy
    // The camera gone, for this open: set by a control request it left unanswered or by our own check.
    bool gone;
    int controlLost;    // set from Aravis' heartbeat thread (its control-lost signal): read atomically
    gulong lostHandler;
};

// The camera of this open answers no more: true once Aravis or the driver has found it gone.
bool genicamCameraGone(CameraRecord *record);

struct DriverState {
    bool loaded;
    GenicamSettings settings;
    uint32_t cameraCount;
    CameraRecord cameras[genicamMaxCameras];
};

extern DriverState genicamState;

// Aravis' error as the driver answers it, for a failure at this step.
int32_t genicamStatusOf(GenicamFailure step, const GError *error);

#endif
