// Slows the fake camera at an address (127.0.0.1 unless named) to 2 frames a second, for the tests.
// The fake camera streams until it is stopped, single-frame mode or not: at its own 25 frames a second
// a grab slowed down (under valgrind) stops it after a second frame has counted a frame id, and frame
// numbers one apart then fail for want of speed. At 2 a second the stop has 500 ms, which a grab
// slowed by the sanitizers on a loaded machine needs too (250 ms was seen too short).
#include <stdio.h>

#include <arv.h>

// usage: prepare_fake_camera [ADDRESS [PIXELFORMAT]]   the pixel format set too, when named
int main(int argc, char **argv) {
    GInetAddress *address = g_inet_address_new_from_string(argc > 1 ? argv[1] : "127.0.0.1");
    if (address == nullptr) {
        fprintf(stderr, "prepare_fake_camera: not an address: %s\n", argv[1]);
        return 2;
    }
    GError *error = nullptr;
    ArvDevice *device = arv_gv_device_new(address, address, &error);
    g_object_unref(address);
    ArvCamera *camera = device != nullptr ? arv_camera_new_with_device(device, &error) : nullptr;
    if (device != nullptr) {
        g_object_unref(device);
    }
    if (camera != nullptr) {
        arv_camera_set_frame_rate(camera, 2.0, &error);
        if (error == nullptr && argc > 2) {
            arv_camera_set_pixel_format_from_string(camera, argv[2], &error);
        }
        g_object_unref(camera);
    }
    if (error != nullptr) {
        fprintf(stderr, "prepare_fake_camera: %s\n", error->message);
        g_clear_error(&error);
        return 1;
    }
    return 0;
}
