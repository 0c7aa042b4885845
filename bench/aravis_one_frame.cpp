// Aravis' own way to one frame, the reference for the GenICam driver's benchmark: list, open, acquire.
#include <stdio.h>
#include <string.h>

#include <arv.h>

// usage: aravis_one_frame [--no-list] CAMERA   (an address or a device id); status 0 only for a whole frame.
int main(int argc, char **argv) {
    bool list = argc == 2;
    if (!list && !(argc == 3 && strcmp(argv[1], "--no-list") == 0)) {
        fprintf(stderr, "usage: aravis_one_frame [--no-list] CAMERA\n");
        return 2;
    }
    // The device list first, as every grab of the deliverables lists the cameras.
    if (list) {
        arv_update_device_list();
    }
    GError *error = nullptr;
    ArvCamera *camera = arv_camera_new(argv[argc - 1], &error);
    if (camera == nullptr) {
        fprintf(stderr, "aravis_one_frame: %s\n", error != nullptr ? error->message : "no camera");
        g_clear_error(&error);
        return 1;
    }
    ArvBuffer *buffer = arv_camera_acquisition(camera, 2000000, &error);
    int status = 1;
    if (buffer != nullptr && arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
        status = 0;
    } else {
        fprintf(stderr, "aravis_one_frame: %s\n", error != nullptr ? error->message : "no whole frame");
    }
    g_clear_error(&error);
    if (buffer != nullptr) {
        g_object_unref(buffer);
    }
    g_object_unref(camera);
    return status;
}
