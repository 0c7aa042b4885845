// Aravis' own way to a series of frames, the reference for the GenICam driver's series benchmark.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <arv.h>

namespace {

const guint64 popTimeoutUs = 2000000;  // per frame, as the driver's default grab timeout

int fail(const char *what, GError **error) {
    fprintf(stderr, "aravis_series: %s: %s\n", what, *error != nullptr ? (*error)->message : "failed");
    g_clear_error(error);
    return 1;
}

// Continuous acquisition into a stream with a buffer pushed for every frame, then the frames popped:
// each frame lands in a buffer of its own, as the stream delivers it. Status 0 only for all frames whole.
int grabSeries(ArvCamera *camera, int frameCount) {
    GError *error = nullptr;
    // The camera's rate, printed for the benchmark: the series is paced by it on both sides.
    double rate = arv_camera_get_frame_rate(camera, &error);
    if (error != nullptr) {
        return fail("frame rate", &error);
    }
    printf("frame rate: %.3f\n", rate);
    guint payload = arv_camera_get_payload(camera, &error);
    if (error != nullptr) {
        return fail("payload", &error);
    }
    arv_camera_set_acquisition_mode(camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    if (error != nullptr) {
        return fail("acquisition mode", &error);
    }
    ArvStream *stream = arv_camera_create_stream(camera, nullptr, nullptr, &error);
    if (stream == nullptr) {
        return fail("stream", &error);
    }
    for (int k = 0; k < frameCount; ++k) {
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
    }
    int whole = 0;
    arv_camera_start_acquisition(camera, &error);
    if (error == nullptr) {
        for (int k = 0; k < frameCount; ++k) {
            ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, popTimeoutUs);
            if (buffer == nullptr) {
                break;  // nothing in time: the frames after it would wait as long
            }
            whole += arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? 1 : 0;
            g_object_unref(buffer);
        }
        arv_camera_stop_acquisition(camera, &error);
    }
    g_object_unref(stream);  // the buffers still pushed go with the stream
    if (error != nullptr) {
        return fail("acquisition", &error);
    }
    if (whole != frameCount) {
        fprintf(stderr, "aravis_series: %d of %d frames whole\n", whole, frameCount);
        return 1;
    }
    return 0;
}

}  // namespace

// usage: aravis_series [--no-list] FRAMES CAMERA   (an address or a device id)
int main(int argc, char **argv) {
    bool list = argc == 3;
    if (!list && !(argc == 4 && strcmp(argv[1], "--no-list") == 0)) {
        fprintf(stderr, "usage: aravis_series [--no-list] FRAMES CAMERA\n");
        return 2;
    }
    int frameCount = atoi(argv[argc - 2]);
    if (frameCount < 1) {
        fprintf(stderr, "aravis_series: FRAMES is a whole number from 1, not '%s'\n", argv[argc - 2]);
        return 2;
    }
    // The device list first, as every grab of the deliverables lists the cameras.
    if (list) {
        arv_update_device_list();
    }
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(argv[argc - 1], &error);
    if (camera == nullptr) {
        return fail("no camera", &error);
    }
    int status = grabSeries(camera, frameCount);
    g_object_unref(camera);
    return status;
}
