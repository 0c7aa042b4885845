// Aravis' own continuous acquisition, the reference for the stream benchmark: 16 buffers, started once;
// and, as floors of what a series and a recording add, a buffer kept for every frame or each frame written.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <arv.h>

namespace {

const int buffersInFlight = 16;
const guint64 popTimeoutUs = 20000000;  // as long as our stream waits for a frame before it ends

int fail(const char *what, GError **error) {
    fprintf(stderr, "aravis_stream: %s: %s\n", what, *error != nullptr ? (*error)->message : "failed");
    g_clear_error(error);
    return 1;
}

// The frames between two ids of a GigE Vision camera's 16-bit block ids, which go from 65535 to 1.
guint64 framesBetween(guint64 previous, guint64 id) {
    if (id > previous) {
        return id - previous - 1;
    }
    return (65535 - previous) + (id - 1);
}

// What is done with a frame once it is popped: its buffer pushed back (16 in flight), kept until the end
// (a buffer for every frame, each its own memory, as a series holds its frames), or written to a file
// with plain write calls and then pushed back (as a recording writes its frames).
enum FrameUse { pushedBack, kept, written };

bool writeAll(int descriptor, const void *data, size_t size) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t wrote = write(descriptor, bytes, size);
        if (wrote <= 0) {
            return false;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// The frame's settings as a user of Aravis sets them, then frameCount frames of one acquisition, each
// used as use says. Prints the frames popped, those whole and the gaps in their ids.
int streamFrames(ArvCamera *camera, int frameCount, double rate, int width, int height, const char *format,
                 FrameUse use, int file) {
    GError *error = nullptr;
    arv_camera_set_region(camera, 0, 0, width, height, &error);
    if (error == nullptr) {
        arv_camera_set_pixel_format_from_string(camera, format, &error);
    }
    if (error == nullptr) {
        arv_camera_set_frame_rate(camera, rate, &error);
    }
    if (error != nullptr) {
        return fail("settings", &error);
    }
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
    for (int k = 0; k < (use == kept ? frameCount : buffersInFlight); ++k) {
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
    }
    std::vector<ArvBuffer *> keptBuffers;
    bool wroteAll = true;
    int popped = 0;
    int whole = 0;
    guint64 lost = 0;
    guint64 previousId = 0;
    arv_camera_start_acquisition(camera, &error);
    if (error == nullptr) {
        for (; popped < frameCount; ++popped) {
            ArvBuffer *buffer = arv_stream_timeout_pop_buffer(stream, popTimeoutUs);
            if (buffer == nullptr) {
                break;  // nothing in time: the camera has stopped sending
            }
            whole += arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? 1 : 0;
            guint64 id = arv_buffer_get_frame_id(buffer);
            if (popped > 0) {
                lost += framesBetween(previousId, id);
            }
            previousId = id;
            if (use == kept) {
                keptBuffers.push_back(buffer);
                continue;
            }
            if (use == written) {
                size_t size = 0;
                const void *data = arv_buffer_get_data(buffer, &size);
                wroteAll = writeAll(file, data, size) && wroteAll;
            }
            arv_stream_push_buffer(stream, buffer);
        }
        arv_camera_stop_acquisition(camera, &error);
    }
    g_object_unref(stream);  // the buffers still pushed go with the stream
    for (ArvBuffer *buffer : keptBuffers) {
        g_object_unref(buffer);
    }
    if (!wroteAll) {
        fprintf(stderr, "aravis_stream: a frame could not be written\n");
        return 1;
    }
    if (error != nullptr) {
        return fail("acquisition", &error);
    }
    printf("popped: %d\nwhole: %d\nlost: %llu\n", popped, whole, static_cast<unsigned long long>(lost));
    return popped == frameCount ? 0 : 1;
}

}  // namespace

// usage: aravis_stream [--keep | --write FILE] FRAMES RATE WIDTH HEIGHT PIXELFORMAT CAMERA
// CAMERA: an address or a device id. --keep: a buffer for every frame, kept to the end; --write: each
// frame written to FILE (made afresh) before its buffer goes back.
int main(int argc, char **argv) {
    FrameUse use = pushedBack;
    int file = -1;
    if (argc > 1 && strcmp(argv[1], "--keep") == 0) {
        use = kept;
        --argc;
        ++argv;
    } else if (argc > 2 && strcmp(argv[1], "--write") == 0) {
        use = written;
        file = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) {
            perror("aravis_stream: FILE");
            return 1;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc != 7) {
        fprintf(stderr, "usage: aravis_stream [--keep | --write FILE] FRAMES RATE WIDTH HEIGHT PIXELFORMAT CAMERA\n");
        return 2;
    }
    int frameCount = atoi(argv[1]);
    double rate = atof(argv[2]);
    int width = atoi(argv[3]);
    int height = atoi(argv[4]);
    if (frameCount < 1 || rate <= 0 || width < 1 || height < 1) {
        fprintf(stderr, "aravis_stream: FRAMES, RATE, WIDTH and HEIGHT are positive numbers\n");
        return 2;
    }
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(argv[6], &error);
    if (camera == nullptr) {
        return fail("no camera", &error);
    }
    int status = streamFrames(camera, frameCount, rate, width, height, argv[5], use, file);
    g_object_unref(camera);
    if (file >= 0 && close(file) != 0) {
        perror("aravis_stream: FILE");
        status = 1;
    }
    return status;
}
