// Aravis' own way through a camera that goes away mid-acquisition, the reference for the GenICam driver's
// camera-gone benchmark: how long until Aravis says so, and what releasing the gone camera costs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <arv.h>

namespace {

gint64 controlLostAt = 0;  // set once, from Aravis' heartbeat thread

void onControlLost(ArvDevice *, gpointer) {
    __atomic_store_n(&controlLostAt, g_get_monotonic_time(), __ATOMIC_RELEASE);
}

double secondsFrom(gint64 start, gint64 end) {
    return static_cast<double>(end - start) / 1e6;
}

int fail(const char *what, GError **error) {
    fprintf(stderr, "aravis_gone: %s: %s\n", what, *error != nullptr ? (*error)->message : "failed");
    g_clear_error(error);
    return 1;
}

}  // namespace

// usage: aravis_gone STOP_COMMAND CAMERA
// Opens CAMERA with arv_camera_new, acquires continuously until two frames came whole, then runs
// STOP_COMMAND (the camera killed) and reads a feature until the read fails or Aravis signals the
// control lost, whichever comes first; then releases the stream and the camera, each timed. Prints
// one line of figures, in seconds from the moment STOP_COMMAND was started:
//   figures: stopped S noticed N read_failed R control_lost L stream_release A camera_release B
// (control_lost -1: not signalled before the camera was released).
int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: aravis_gone STOP_COMMAND CAMERA\n");
        return 2;
    }
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(argv[2], &error);
    if (camera == nullptr) {
        return fail("no camera", &error);
    }
    g_signal_connect(arv_camera_get_device(camera), "control-lost", G_CALLBACK(onControlLost), nullptr);
    guint payload = arv_camera_get_payload(camera, &error);
    if (error == nullptr) {
        arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    }
    ArvStream *stream = error == nullptr ? arv_camera_create_stream(camera, nullptr, nullptr, &error) : nullptr;
    if (stream == nullptr) {
        g_object_unref(camera);
        return fail("stream", &error);
    }
    for (int k = 0; k < 4; ++k) {
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
    }
    arv_camera_start_acquisition(camera, &error);
    int whole = 0;
    for (int k = 0; error == nullptr && k < 8 && whole < 2; ++k) {
        ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
        if (buffer == nullptr) {
            break;
        }
        whole += arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? 1 : 0;
        arv_stream_push_buffer(stream, buffer);
    }
    if (error != nullptr || whole < 2) {
        g_object_unref(stream);
        g_object_unref(camera);
        return error != nullptr ? fail("acquisition", &error) : (fprintf(stderr, "aravis_gone: no frames\n"), 1);
    }

    gint64 stopStart = g_get_monotonic_time();
    if (system(argv[1]) != 0) {
        fprintf(stderr, "aravis_gone: %s failed\n", argv[1]);
    }
    gint64 stopped = g_get_monotonic_time();
    // A feature the camera is asked for every time (the payload follows the region and format).
    gint64 readFailed = 0;
    while (readFailed == 0 && __atomic_load_n(&controlLostAt, __ATOMIC_ACQUIRE) == 0) {
        arv_camera_get_payload(camera, &error);
        if (error != nullptr) {
            readFailed = g_get_monotonic_time();
            g_clear_error(&error);
        } else if (g_get_monotonic_time() - stopped > 30000000) {
            fprintf(stderr, "aravis_gone: the camera still answers 30 s after the stop\n");
            return 1;
        }
    }
    gint64 lostAt = __atomic_load_n(&controlLostAt, __ATOMIC_ACQUIRE);
    gint64 noticed = readFailed != 0 && (lostAt == 0 || readFailed < lostAt) ? readFailed : lostAt;

    gint64 releaseStart = g_get_monotonic_time();
    g_object_unref(stream);
    gint64 streamReleased = g_get_monotonic_time();
    g_object_unref(camera);
    gint64 cameraReleased = g_get_monotonic_time();
    lostAt = __atomic_load_n(&controlLostAt, __ATOMIC_ACQUIRE);
    printf("figures: stopped %.3f noticed %.3f read_failed %.3f control_lost %.3f stream_release %.3f "
           "camera_release %.3f\n",
           secondsFrom(stopStart, stopped), secondsFrom(stopStart, noticed),
           readFailed != 0 ? secondsFrom(stopStart, readFailed) : -1.0,
           lostAt != 0 ? secondsFrom(stopStart, lostAt) : -1.0, secondsFrom(releaseStart, streamReleased),
           secondsFrom(streamReleased, cameraReleased));
    return 0;
}
