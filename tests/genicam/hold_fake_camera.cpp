// Holds control of the fake camera at an address from a process of its own, as another program would.
// usage: hold_fake_camera ADDRESS   prints "held" once it has control, lets go when its input ends.
#include <stdio.h>

#include <arv.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: hold_fake_camera ADDRESS\n");
        return 2;
    }
    GInetAddress *address = g_inet_address_new_from_string(argv[1]);
    if (address == nullptr) {
        fprintf(stderr, "hold_fake_camera: not an address: %s\n", argv[1]);
        return 2;
    }
    GError *error = nullptr;
    ArvDevice *device = arv_gv_device_new(address, address, &error);
    g_object_unref(address);
    if (device == nullptr || !arv_gv_device_is_controller(ARV_GV_DEVICE(device))) {
        fprintf(stderr, "hold_fake_camera: no control of %s: %s\n", argv[1], error != nullptr ? error->message : "refused");
        g_clear_error(&error);
        if (device != nullptr) {
            g_object_unref(device);
        }
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    while (getchar() != EOF) {
    }
    g_object_unref(device);
    return 0;
}
