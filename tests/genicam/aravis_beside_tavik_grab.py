# Aravis' own Python bindings and tavik_grab in one process: a grab through the GenICam driver leaves
# Aravis as the program had it, so that the program's own Aravis calls still find the camera after it.
import gc
import os
import sys

try:
    import gi

    gi.require_version("Aravis", "0.8")
    from gi.repository import Aravis
except (ImportError, ValueError) as missing:
    print(f"skipped: Aravis' Python bindings are missing (Debian: gir1.2-aravis-0.8, python3-gi): {missing}")
    sys.exit(77)

import tavik_grab


def open_and_release_with_aravis(when):
    camera = Aravis.Camera.new("127.0.0.1")
    print(f"{when}: Aravis' own API opened {camera.get_model_name()} at 127.0.0.1")
    del camera
    gc.collect()


# interfaces=none: the setting with which the driver used to turn Aravis' own interfaces off.
os.environ["QCAM_GENICAM"] = "interfaces=none;address=127.0.0.1;pixelformat=Mono8"
open_and_release_with_aravis("before")
frame, info = tavik_grab.grab()
assert info.grab_status == 0, info
assert frame.shape == (512, 512), frame.shape
print(f"tavik_grab: frame {info.frame_number}, {frame.shape[1]} x {frame.shape[0]}")
open_and_release_with_aravis("after")
frames, infos = tavik_grab.grab(frames=2)
assert all(record.grab_status == 0 for record in infos), infos
open_and_release_with_aravis("after a series")
