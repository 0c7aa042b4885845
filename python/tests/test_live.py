"""python3 -m tavik_grab --live, headless under matplotlib's Agg: N frames shown upright, the session closed."""

import os
import re
import signal
import subprocess
import sys
import time

import numpy
import pytest

import tavik_grab

matplotlib = pytest.importorskip("matplotlib", reason="the live view needs matplotlib (Debian: python3-matplotlib)")
matplotlib.use("Agg")
import matplotlib.pyplot as pyplot  # noqa: E402  # the backend is chosen first

from tavik_grab._live import LiveView  # noqa: E402


def _live(arguments, settings="width=64;height=48;bits=8"):
    return subprocess.run([sys.executable, "-m", "tavik_grab", "--live"] + arguments, capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, MPLBACKEND="Agg", QCAM_SIM=settings))


def test_frames_n_shows_n_frames_then_stops_the_stream_and_closes_the_camera():
    completed = _live(["--frames", "8", "--set", "AcquisitionFrameRate=40"])
    assert completed.returncode == 0, completed.stderr
    assert re.fullmatch(r"live: 8 frames shown in [0-9.]+ s, 0 lost\n", completed.stdout), completed.stdout
    # In one interpreter: the camera free again once the view returns, and the driver's stream stopped.
    completed = subprocess.run(
        [sys.executable, "-c",
         "import tavik_grab, tavik_grab.__main__ as command\n"
         "status = command.main(['--live', '--frames', '3', '--camera', '2'])\n"
         "print(status, [camera.is_open for camera in tavik_grab.list_cameras()])\n"
         "with tavik_grab.open(camera=2) as cam:\n"
         "    print(cam.grab()[1].grab_status)\n"],
        capture_output=True, text=True, timeout=60,
        env=dict(os.environ, MPLBACKEND="Agg", QCAM_SIM="cameras=2;width=16;height=8;bits=8"))
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.splitlines()[1:] == ["0 [False, False]", "0"], completed.stdout


def test_ctrl_c_ends_the_view_with_the_interrupts_status():
    child = subprocess.Popen([sys.executable, "-m", "tavik_grab", "--live", "--set", "AcquisitionFrameRate=20"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             env=dict(os.environ, MPLBACKEND="Agg", QCAM_SIM="width=16;height=8;bits=8"))
    time.sleep(2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert child.returncode == 130, err
    assert err.endswith("live: interrupted\n") and out == ""


@pytest.mark.parametrize("arguments, refusal", [
    (["--save", "frame.tif"], "--live keeps no frame: give --save without --live"),
    (["--list"], "--list grabs no frame: give --live without --list"),
    (["--frames", "0"], "--frames takes a whole number from 1 to 2147483647, not '0'"),
])
def test_refused_with_what_keeps_or_lists(arguments, refusal):
    completed = _live(arguments)
    assert completed.returncode == 2
    assert completed.stderr.endswith(refusal + "\n"), completed.stderr


def test_the_frame_is_drawn_upright_on_its_full_scale_with_its_figures(camera):
    camera("width=64;height=48;bits=8")
    with tavik_grab.open() as cam:
        frame, info = cam.grab()
    view = LiveView(pyplot, frame, info)
    try:
        view.show(frame, info, 25.0, 3)
        view.figure.canvas.draw()
        assert view.axes.get_title() == "frame %d: 25.0 frames/s, 3 lost, minimum 0, maximum 255" % info.frame_number
        # The simulator's brightest square is its first rows' first pixels: at the picture's top left,
        # white on the frame's full scale; the bottom left and the top right are not.
        assert view.image.get_clim() == (0, 255)
        drawn = numpy.asarray(view.figure.canvas.buffer_rgba())
        box = view.axes.get_window_extent()
        rows, _ = drawn.shape[:2]

        def grey(x_fraction, y_fraction):  # from the picture's top left
            x = int(box.x0 + x_fraction * box.width)
            y = int(rows - box.y1 + y_fraction * box.height)
            return int(drawn[y, x, 0])

        assert grey(0.03, 0.03) == 255
        assert grey(0.03, 0.97) < 100 and grey(0.97, 0.03) < 255
    finally:
        pyplot.close(view.figure)
