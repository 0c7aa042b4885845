// The GenICam driver's stream: one continuous acquisition of an open camera into the caller's buffers.
#include "genicam_stream.h"

#include <type_traits>

#include "driver_extensions.h"
#include "genicam_acquisition.h"
#include "genicam_cameras.h"
#include "genicam_gvcp.h"

namespace {

enum {
    takeSliceUs = 100000,       // a take's wait is cut into slices, to look at the camera between them
    questionAfterUs = 500000,   // without a sign of the camera this long, the driver asks it whether it is there
    questionEveryUs = 500000,
    answerMs = 100,
    silentQuestions = 3         // unanswered this often, and still at a take's end: gone, not stalled
};

enum Answer { answered, silent, refused };

// Our own question to a GigE Vision camera, one register read: the system's word that nothing listens
// there is final, silence is not (a camera may stall and come back). A camera of another kind has no
// such question and is left to Aravis' own word.
Answer askCamera(const CameraRecord &record) {
    if (record.address[0] == '\0') {
        return answered;
    }
    uint32_t privilege = 0;
    GvcpAnswer answer = gvcpReadPrivilege(record.address, answerMs, &privilege);
    return answer == gvcpAnswered ? answered : answer == gvcpRefused ? refused : silent;
}

void heardFrom(StreamRun &run, gint64 now) {
    run.lastSign = now;
    run.unanswered = 0;
}

QCam_Err takeStatus(GError **error) {
    QCam_Err status = genicamStatusOf(genicamFailControl, *error);
    g_clear_error(error);
    return status;
}

// The record of a taken frame, its ids and time, the buffer back to the caller.
void describeTaken(StreamRun &run, ArvBuffer *buffer, StreamFrame *taken) {
    *taken = StreamFrame{};
    size_t size = 0;
    taken->frame.pBuffer = const_cast<void *>(arv_buffer_get_data(buffer, &size));
    taken->frame.bufferSize = run.bufferSize;
    bool whole = genicamDescribeFrame(buffer, run.layout, &taken->frame);
    taken->status = whole ? QCam_Err{qerrSuccess} : QCam_Err{qerrLostSync};
    taken->frameId = genicamNextFrameId(&run.ids, arv_buffer_get_frame_id(buffer), run.idWidth, &taken->lostBefore);
    guint64 cameraTime = arv_buffer_get_timestamp(buffer);
    taken->timeStampNs = cameraTime != 0 ? cameraTime : arv_buffer_get_system_timestamp(buffer);
    g_object_unref(buffer);  // the wrapper only: the pixels are the caller's memory
}

// Waits up to timeoutMs for the next filled buffer. A camera that sends nothing is asked, every half
// second from half a second after its last sign, whether it is there: one whose port is closed is
// gone at once; one that leaves three questions in a row unanswered, the last of them asked at the
// end of a take in which no frame came, is gone too. One that answers again before then has merely
// stalled: its frames go on coming into the same stream. The count and the times are the stream's,
// not the take's, so that takes shorter than the questions' interval (a caller looking again and
// again with a timeout of 0) see a camera gone as one long take does; such a take asks no extra
// question at its end, which would otherwise come at every take and find a stall of a few of them gone.
QCam_Err takeFrame(CameraRecord *record, uint32_t timeoutMs, StreamFrame *taken) {
    StreamRun &run = record->run;
    gint64 now = g_get_monotonic_time();
    gint64 deadline = now + static_cast<gint64>(timeoutMs) * 1000;
    const bool askAtTheEnd = static_cast<gint64>(timeoutMs) * 1000 >= gint64{questionEveryUs};
    for (;;) {
        gint64 slice = deadline - now < gint64{takeSliceUs} ? deadline - now : gint64{takeSliceUs};
        ArvBuffer *buffer = arv_stream_timeout_pop_buffer(run.stream, static_cast<guint64>(slice > 0 ? slice : 0));
        if (buffer != nullptr) {
            heardFrom(run, g_get_monotonic_time());
            describeTaken(run, buffer, taken);
            return qerrSuccess;
        }
        if (genicamCameraGone(record)) {
            return qerrUnplugged;
        }
        now = g_get_monotonic_time();
        bool ending = now >= deadline;
        bool due = now - run.lastSign >= questionAfterUs && now >= run.nextQuestion;
        if (due || (ending && askAtTheEnd && run.unanswered > 0)) {
            Answer answer = askCamera(*record);
            now = g_get_monotonic_time();
            run.nextQuestion = now + questionEveryUs;
            if (answer == refused) {
                record->gone = true;
                return qerrUnplugged;
            }
            if (answer == answered) {
                heardFrom(run, now);
            } else {
                ++run.unanswered;
            }
        }
        if (ending) {
            buffer = arv_stream_try_pop_buffer(run.stream);  // one that came while the camera was asked
            if (buffer != nullptr) {
                heardFrom(run, now);
                describeTaken(run, buffer, taken);
                return qerrSuccess;
            }
            if (run.unanswered >= silentQuestions) {
                record->gone = true;
                return qerrUnplugged;
            }
            return qerrLostSync;
        }
    }
}

// Ends what a failed start had begun: the stream with the caller's buffers, the mode it switched.
QCam_Err unwindStart(CameraRecord *record, QCam_Err status) {
    StreamRun &run = record->run;
    record->gone = record->gone || status == qerrUnplugged;
    if (run.stream != nullptr) {
        g_object_unref(run.stream);
    }
    if (run.layout.switched && !genicamCameraGone(record)) {
        arv_camera_set_acquisition_mode(record->camera, run.layout.ownMode, nullptr);
    }
    run = StreamRun{};
    return status;
}

// Everything that can refuse the start is asked before a stream exists, so that a refused start
// touches no buffer of the caller's.
QCam_Err startStream(CameraRecord *record, void *const *buffers, uint32_t bufferCount, uint32_t bufferSize) {
    ArvCamera *camera = record->camera;
    StreamRun &run = record->run;
    QCam_Err status = genicamEndSeries(record);  // a grab's kept stream and single-frame mode
    if (status != qerrSuccess) {
        return status;
    }
    run = StreamRun{};
    status = genicamReadLayout(camera, &run.layout);
    if (status != qerrSuccess) {
        return unwindStart(record, status);
    }
    if (genicamPixelFormatInfo(run.layout.pixelFormat).bits == 0) {
        return unwindStart(record, qerrNotSupported);
    }
    if (bufferSize < run.layout.payload) {
        return unwindStart(record, qerrBufferTooSmall);
    }
    status = genicamSwitchMode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, &run.layout);
    if (status != qerrSuccess) {
        return unwindStart(record, status);
    }
    GError *error = nullptr;
    run.stream = arv_camera_create_stream(camera, nullptr, nullptr, &error);
    if (run.stream == nullptr) {
        return unwindStart(record, takeStatus(&error));
    }
    for (uint32_t i = 0; i < bufferCount; ++i) {
        arv_stream_push_buffer(run.stream, arv_buffer_new(bufferSize, buffers[i]));
    }
    arv_camera_start_acquisition(camera, &error);
    if (error != nullptr) {
        return unwindStart(record, takeStatus(&error));
    }
    run.running = true;
    run.bufferSize = bufferSize;
    // A GigE Vision camera numbers its frames in 16 bits unless it says otherwise with ids beyond them.
    run.idWidth = ARV_IS_GV_DEVICE(arv_camera_get_device(camera)) ? frameIds16 : frameIds64;
    run.lastSign = g_get_monotonic_time();
    run.nextQuestion = run.lastSign;
    return qerrSuccess;
}

// The open's record with a running stream, or null with the status the call answers.
CameraRecord *streamingRecord(QCam_Handle handle, QCam_Err *status) {
    CameraRecord *record = genicamLoadedRecord(handle, status);
    if (record != nullptr && !record->run.running) {
        *status = qerrNotStreaming;
        record = nullptr;
    }
    return record;
}

}  // namespace

QCam_Err genicamEndStream(CameraRecord *record) {
    StreamRun &run = record->run;
    QCam_Err status = qerrSuccess;
    // The camera's own word first: one gone would leave the stop unanswered for Aravis' retries.
    if (!genicamCameraGone(record) && askCamera(*record) == refused) {
        record->gone = true;
    }
    GError *error = nullptr;
    if (!record->gone) {
        arv_camera_stop_acquisition(record->camera, &error);
        if (error != nullptr) {
            status = takeStatus(&error);
            record->gone = status == qerrUnplugged;
        }
    }
    if (!record->gone && run.layout.switched) {
        arv_camera_set_acquisition_mode(record->camera, run.layout.ownMode, &error);
        if (error != nullptr) {
            QCam_Err restore = takeStatus(&error);
            record->gone = restore == qerrUnplugged;
            status = status != qerrSuccess ? status : restore;
        }
    }
    // Aravis' end of the stream: its thread joined, every buffer of the caller's out of it. For a camera
    // gone it also asks the camera once more, which costs Aravis' wait for an unanswered request.
    g_object_unref(run.stream);
    run = StreamRun{};
    return record->gone && status == qerrSuccess ? QCam_Err{qerrUnplugged} : status;
}

extern "C" {

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStart(QCam_Handle handle, void *const *buffers, uint32_t bufferCount,
                                                      uint32_t bufferSize) {
    if (!genicamState.loaded) {
        return qerrDriverNotLoaded;
    }
    CameraRecord *record = genicamOpenRecord(handle);
    if (record == nullptr || buffers == nullptr || bufferCount == 0) {
        return qerrInvalidValue;
    }
    for (uint32_t i = 0; i < bufferCount; ++i) {
        if (buffers[i] == nullptr) {
            return qerrInvalidValue;
        }
    }
    if (record->run.running) {
        return qerrBusy;
    }
    // A camera found gone, or whose port is closed, is asked nothing through Aravis, whose first
    // unanswered request alone would cost 2.5 s.
    if (genicamCameraGone(record) || askCamera(*record) == refused) {
        record->gone = true;
        return qerrUnplugged;
    }
    return startStream(record, buffers, bufferCount, bufferSize);
}
static_assert(std::is_same<decltype(&TavikDriver_StreamStart), TavikDriverStreamStart>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamQueue(QCam_Handle handle, void *buffer) {
    QCam_Err status = qerrSuccess;
    CameraRecord *record = streamingRecord(handle, &status);
    if (record == nullptr) {
        return status;
    }
    if (buffer == nullptr) {
        return qerrInvalidValue;
    }
    // Nothing is asked of the camera: a camera gone leaves the buffer unfilled until the stop.
    arv_stream_push_buffer(record->run.stream, arv_buffer_new(record->run.bufferSize, buffer));
    return qerrSuccess;
}
static_assert(std::is_same<decltype(&TavikDriver_StreamQueue), TavikDriverStreamQueue>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamTake(QCam_Handle handle, uint32_t timeoutMs, StreamFrame *taken) {
    QCam_Err status = qerrSuccess;
    CameraRecord *record = streamingRecord(handle, &status);
    if (record == nullptr) {
        return status;
    }
    if (taken == nullptr) {
        return qerrInvalidValue;
    }
    if (genicamCameraGone(record)) {
        return qerrUnplugged;
    }
    return takeFrame(record, timeoutMs, taken);
}
static_assert(std::is_same<decltype(&TavikDriver_StreamTake), TavikDriverStreamTake>::value,
              "the export has the type the lookup binds");

QCAM_EXPORT QCam_Err QCAM_API TavikDriver_StreamStop(QCam_Handle handle) {
    QCam_Err status = qerrSuccess;
    CameraRecord *record = streamingRecord(handle, &status);
    return record != nullptr ? genicamEndStream(record) : status;
}
static_assert(std::is_same<decltype(&TavikDriver_StreamStop), TavikDriverStreamStop>::value,
              "the export has the type the lookup binds");

}  // extern "C"
