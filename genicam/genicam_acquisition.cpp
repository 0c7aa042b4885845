// The GenICam driver's acquisition: one frame of an open camera straight into the caller's buffer.
#include "genicam_acquisition.h"

#include "genicam_gvcp.h"

namespace {

enum {
    popSliceUs = 200000,     // a wait for the frame is cut into slices, to look at the camera between them
    firstCheckUs = 500000,   // without a frame this long, the driver asks the camera itself whether it is there
    checkEveryUs = 500000,
    checkAnswerMs = 100,
    checkTries = 3           // unanswered three times running: gone, not a lost packet
};

// Our own question to a GigE Vision camera, past Aravis' retries: does it still answer at all? One
// register, one request; three unanswered in a row (100 ms each) are a camera gone, not a lost packet.
bool answersNoMore(const char *address) {
    for (int attempt = 0; attempt < checkTries; ++attempt) {
        uint32_t privilege = 0;
        GvcpAnswer answer = gvcpReadPrivilege(address, checkAnswerMs, &privilege);
        if (answer != gvcpNoAnswer) {
            return answer == gvcpRefused;
        }
    }
    return true;
}

// Waits up to timeoutUs for the frame, looking between slices for signs that the camera has gone: a
// frame that is merely late or broken keeps the wait going, a camera that answers nothing ends it.
ArvBuffer *popOrGone(CameraRecord *record, ArvStream *stream, guint64 timeoutUs) {
    gint64 start = g_get_monotonic_time();
    gint64 end = start + static_cast<gint64>(timeoutUs);
    gint64 nextCheck = start + firstCheckUs;
    for (gint64 now = start; now < end; now = g_get_monotonic_time()) {
        gint64 slice = end - now < gint64{popSliceUs} ? end - now : gint64{popSliceUs};
        ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, static_cast<guint64>(slice));
        if (buffer != nullptr) {
            return buffer;
        }
        if (genicamCameraGone(record)) {
            return nullptr;
        }
        now = g_get_monotonic_time();
        if (now >= nextCheck && now < end) {
            if (genicamCheckGone(record)) {
                return nullptr;
            }
            nextCheck = g_get_monotonic_time() + checkEveryUs;
        }
    }
    return nullptr;
}

void fillFromRegion(CameraFrame *frame, uint32_t pixelFormat, PixelFormatInfo info, gint width, gint height) {
    frame->format = static_cast<int32_t>(pixelFormat);
    frame->width = width;
    frame->height = height;
    frame->size = static_cast<int32_t>(static_cast<int64_t>(width) * height);
    frame->bits = info.bits;
}

QCam_Err takeStatus(GError **error) {
    QCam_Err status = genicamStatusOf(genicamFailControl, *error);
    g_clear_error(error);
    return status;
}

// One frame straight into the caller's buffer. A stream costs tens of milliseconds to make and to end,
// more than a frame period of a fast camera, so a series keeps one: it is kept for the next grab only
// when the caller's buffer came back whole, so that Aravis then holds nothing of it and nothing of a
// broken frame can reach the next buffer. Any other outcome ends the stream, and the buffer with it.
QCam_Err acquireInto(CameraRecord *record, CameraFrame *frame) {
    ArvCamera *camera = record->camera;
    const SeriesLayout &layout = record->layout;
    GError *error = nullptr;
    if (record->stream == nullptr) {
        record->stream = arv_camera_create_stream(camera, nullptr, nullptr, &error);
        if (record->stream == nullptr) {
            QCam_Err status = takeStatus(&error);
            record->gone = record->gone || status == qerrUnplugged;
            genicamEndSeries(record);
            return status;
        }
    }
    ArvStream *stream = record->stream;
    arv_stream_push_buffer(stream, arv_buffer_new(frame->bufferSize, frame->pBuffer));
    arv_camera_start_acquisition(camera, &error);
    if (error != nullptr) {
        QCam_Err status = takeStatus(&error);
        record->gone = record->gone || status == qerrUnplugged;
        genicamEndSeries(record);
        return status;
    }
    ArvBuffer *buffer = popOrGone(record, stream, static_cast<guint64>(genicamState.settings.timeoutMs) * 1000);
    if (buffer == nullptr && genicamCameraGone(record)) {
        // Nothing more is asked of it: the stream stays for the close, which ends it with the camera.
        genicamDescribeFrame(nullptr, layout, frame);
        return qerrUnplugged;
    }
    // The camera's own word first: one that sent its frame and then went away (as the fake camera
    // killed while it sends) would leave the stop unanswered for Aravis' retries, seconds.
    QCam_Err stopStatus = qerrSuccess;
    if (!genicamCheckGone(record)) {
        arv_camera_stop_acquisition(camera, &error);
        stopStatus = error != nullptr ? takeStatus(&error) : QCam_Err{qerrSuccess};
        record->gone = stopStatus == qerrUnplugged;
    }

    bool whole = genicamDescribeFrame(buffer, layout, frame);
    if (buffer != nullptr) {
        g_object_unref(buffer);
    }
    if (genicamCameraGone(record)) {
        // A whole frame is the caller's; the stream stays for the close, and nothing more is asked.
        return whole ? QCam_Err{qerrSuccess} : QCam_Err{qerrUnplugged};
    }
    if (!whole || stopStatus != qerrSuccess) {
        genicamEndSeries(record);  // a failure to put the mode back says less than the grab's own
    }
    if (stopStatus != qerrSuccess) {
        return stopStatus;
    }
    return whole ? QCam_Err{qerrSuccess} : QCam_Err{qerrLostSync};
}

// One grab of a camera not known to be gone.
QCam_Err grabOnce(CameraRecord *record, CameraFrame *frame);

}  // namespace

bool genicamCameraGone(CameraRecord *record) {
    if (!record->gone && __atomic_load_n(&record->controlLost, __ATOMIC_ACQUIRE) != 0) {
        record->gone = true;
    }
    return record->gone;
}

bool genicamCheckGone(CameraRecord *record) {
    if (!genicamCameraGone(record) && record->address[0] != '\0' && answersNoMore(record->address)) {
        record->gone = true;
    }
    return record->gone;
}

bool genicamDescribeFrame(ArvBuffer *buffer, const SeriesLayout &layout, CameraFrame *frame) {
    fillFromRegion(frame, layout.pixelFormat, genicamPixelFormatInfo(layout.pixelFormat), layout.width, layout.height);
    frame->frameNumber = 0;
    frame->timeStamp = 0;
    frame->bayerPattern = 0;  // GenICam names Bayer layouts in the pixel format, which the table refuses
    frame->errorCode = ARV_BUFFER_STATUS_UNKNOWN;  // no buffer came back: Aravis has no status to give
    if (buffer == nullptr) {
        return false;
    }
    ArvBufferStatus bufferStatus = arv_buffer_get_status(buffer);
    frame->errorCode = bufferStatus;
    frame->frameNumber = static_cast<uint16_t>(arv_buffer_get_frame_id(buffer) & 0xffffu);
    frame->timeStamp = static_cast<int32_t>(static_cast<uint32_t>((arv_buffer_get_timestamp(buffer) / 1000000u) & 0xffffffffu));
    if (bufferStatus != ARV_BUFFER_STATUS_SUCCESS || arv_buffer_get_payload_type(buffer) != ARV_BUFFER_PAYLOAD_TYPE_IMAGE) {
        return false;
    }
    uint32_t arrivedFormat = arv_buffer_get_image_pixel_format(buffer);
    PixelFormatInfo arrived = genicamPixelFormatInfo(arrivedFormat);
    gint arrivedWidth = arv_buffer_get_image_width(buffer);
    gint arrivedHeight = arv_buffer_get_image_height(buffer);
    uint64_t bytes = static_cast<uint64_t>(arrivedWidth > 0 ? arrivedWidth : 0) *
                     static_cast<uint64_t>(arrivedHeight > 0 ? arrivedHeight : 0) * arrived.bytesPerPixel;
    bool whole = arrived.bits != 0 && arrivedWidth > 0 && arrivedHeight > 0 && bytes <= frame->bufferSize;
    if (whole) {
        fillFromRegion(frame, arrivedFormat, arrived, arrivedWidth, arrivedHeight);
    }
    return whole;
}

QCam_Err genicamReadLayout(ArvCamera *camera, SeriesLayout *layout) {
    *layout = SeriesLayout{};
    GError *error = nullptr;
    layout->pixelFormat = arv_camera_get_pixel_format(camera, &error);
    layout->payload = error == nullptr ? arv_camera_get_payload(camera, &error) : 0;
    if (error == nullptr) {
        gint x = 0, y = 0;
        arv_camera_get_region(camera, &x, &y, &layout->width, &layout->height, &error);
    }
    return error != nullptr ? takeStatus(&error) : QCam_Err{qerrSuccess};
}

QCam_Err genicamSwitchMode(ArvCamera *camera, ArvAcquisitionMode mode, SeriesLayout *layout) {
    GError *error = nullptr;
    layout->ownMode = arv_camera_get_acquisition_mode(camera, &error);
    const char *entry = arv_acquisition_mode_to_string(mode);
    if (error == nullptr && layout->ownMode != mode &&
        arv_camera_is_enumeration_entry_available(camera, "AcquisitionMode", entry, &error) && error == nullptr) {
        arv_camera_set_acquisition_mode(camera, mode, &error);
        layout->switched = error == nullptr;
    }
    // A camera without the feature is acquired in the mode it is in; one that no longer answers is not.
    QCam_Err status = error != nullptr ? takeStatus(&error) : QCam_Err{qerrSuccess};
    return status == qerrUnplugged ? status : QCam_Err{qerrSuccess};
}

QCam_Err genicamEndSeries(CameraRecord *record) {
    if (record->stream != nullptr) {
        g_object_unref(record->stream);
        record->stream = nullptr;
    }
    bool restore = record->inSeries && record->layout.switched && !genicamCameraGone(record);
    record->inSeries = false;
    if (!restore) {
        return qerrSuccess;
    }
    GError *error = nullptr;
    arv_camera_set_acquisition_mode(record->camera, record->layout.ownMode, &error);
    if (error == nullptr) {
        return qerrSuccess;
    }
    QCam_Err status = takeStatus(&error);
    record->gone = record->gone || status == qerrUnplugged;
    return status;
}

QCam_Err genicamGrab(CameraRecord *record, CameraFrame *frame) {
    // Found gone earlier in this open, or gone since the last call by its own silence: nothing is
    // asked of it through Aravis, whose first unanswered request alone would cost 2.5 s.
    if (genicamCheckGone(record)) {
        return qerrUnplugged;
    }
    QCam_Err status = grabOnce(record, frame);
    if (status == qerrUnplugged) {
        record->gone = true;
    }
    return status;
}

namespace {


QCam_Err grabOnce(CameraRecord *record, CameraFrame *frame) {
    // Everything that can refuse the grab is asked before a stream exists, so that a refused grab
    // writes no pixel. After the first request the camera leaves unanswered nothing more is asked.
    // A series asks it once: every request of a grab is a moment in which the camera's going away
    // costs Aravis' retries rather than our own check's fraction of a second.
    if (!record->inSeries) {
        QCam_Err status = genicamReadLayout(record->camera, &record->layout);
        if (status != qerrSuccess) {
            return status;
        }
    }
    PixelFormatInfo info = genicamPixelFormatInfo(record->layout.pixelFormat);
    if (info.bits == 0) {
        return qerrNotSupported;
    }
    if (frame->bufferSize < record->layout.payload) {
        return qerrBufferTooSmall;
    }
    if (!record->inSeries) {
        // One frame is a single-frame acquisition: a camera in continuous mode would go on counting
        // frames between the one taken and the stop. Its own mode is put back when the series ends.
        QCam_Err status = genicamSwitchMode(record->camera, ARV_ACQUISITION_MODE_SINGLE_FRAME, &record->layout);
        if (status != qerrSuccess) {
            return status;
        }
        record->inSeries = true;
    }
    return acquireInto(record, frame);
}

}  // namespace
