"""tavik_grab.open and its Session against the simulated camera: grabs on the open camera, the background
stream, the features, closing by with/close/collection/exit, a forked child, Ctrl-C, two cameras, many calls."""

import ctypes
import gc
import threading
import time

import numpy
import pytest

import tavik_grab
from conftest import run_python

# 64 x 8 pixels of 8 bits: byte 8 of the first row (right of the 8-pixel square) is the camera's position.
SMALL = "width=64;height=8;bits=8"


def calls(name):
    driver = ctypes.CDLL("libQCamDriver.so")
    driver.QCamSim_CallCount.restype = ctypes.c_uint64
    driver.QCamSim_CallCount.argtypes = [ctypes.c_char_p]
    return driver.QCamSim_CallCount(name.encode())


def test_grabs_series_and_recording_on_one_open(camera, tmp_path):
    camera(SMALL)
    with tavik_grab.open(settings={"Gain": 2}) as cam:
        assert isinstance(cam, tavik_grab.Session) and cam.camera.camera_id == 1
        assert cam.get("Gain") == "2"
        first, info = cam.grab()
        assert first.shape == (8, 64) and first.dtype == numpy.uint8 and info.close_status == 0
        stack, infos = cam.grab(frames=4)
        assert stack.shape == (4, 8, 64) and [i.frame_id for i in infos] == [1, 2, 3, 4]
        summary = cam.record(tmp_path / "series.tif", frames=3)
        assert summary.frames_written == 3
        again, later = cam.grab(stream=False, frames=1)
        assert later[0].frame_number > info.frame_number
        assert tavik_grab.list_cameras()[0].is_open
    assert cam.closed
    assert calls("open") == calls("close") == 1


def test_background_stream_frames_in_order_latest_and_what_it_refuses(camera):
    camera(SMALL)
    with tavik_grab.open(settings="AcquisitionFrameRate=200") as cam:
        with pytest.raises(tavik_grab.NotStreamingError):
            cam.frames(1)
        cam.start(buffers=8)
        with pytest.raises(tavik_grab.StreamRunningError):
            cam.grab()
        with pytest.raises(tavik_grab.StreamRunningError):
            cam.start()
        frame, info = cam.latest()
        assert frame.shape == (8, 64) and info.frame_id >= 1
        newer, newer_info = cam.latest(new=True)
        assert newer_info.frame_id > info.frame_id
        stack, infos = cam.frames(5)
        ids = [i.frame_id for i in infos]
        assert stack.shape == (5, 8, 64) and ids == sorted(ids) and len(set(ids)) == 5
        with pytest.raises(ValueError):
            cam.frames(9)  # more than the ring holds
        state = cam.stop()
        assert not state.running and state.delivered >= 5 and state.ring_frames == 8
        assert state.delivered == state.newest_sequence
        cam.grab()  # the camera free for a grab again


def test_a_full_ring_drops_its_oldest_counted_and_a_stream_loop_stops_with_the_loop(camera):
    camera(SMALL)
    with tavik_grab.open(settings="AcquisitionFrameRate=500") as cam:
        cam.start(buffers=2)
        time.sleep(0.1)
        stack, infos = cam.frames(2)
        state = cam.state()
        assert state.dropped_by_ring > 0 and state.lost >= state.dropped_by_ring
        assert infos[0].lost_before > 0 and infos[1].frame_id == infos[0].frame_id + 1
        cam.stop()
        seen = []
        for frame, info in cam.stream(buffers=16):
            seen.append(info.frame_id)
            if len(seen) == 3:
                break
        assert seen == sorted(seen) and not cam.state().running


def test_timeout_and_ctrl_c_take_nothing_and_the_trigger_sends_a_frame(camera):
    camera(SMALL)
    with tavik_grab.open(settings="TriggerMode=On") as cam:
        cam.start()
        started = time.monotonic()
        with pytest.raises(tavik_grab.FrameTimeoutError, match="No frame came within 200 ms") as raised:
            cam.frames(1, timeout=0.2)
        assert isinstance(raised.value, TimeoutError) and time.monotonic() - started < 2
        cam.trigger()
        frame, info = cam.latest(timeout=5)
        assert cam.state().in_ring == 1
        with pytest.raises(tavik_grab.FrameTimeoutError, match="1 of 2 frames came within 100 ms"):
            cam.frames(2, timeout=0.1)
        assert cam.frames(1)[1][0].frame_id == info.frame_id
        cam.stop()


def test_features_listed_set_refused_and_named(camera):
    camera(SMALL)
    with tavik_grab.open() as cam:
        names = [feature.name for feature in cam.features()]
        assert names == ["ExposureTime", "Gain", "AcquisitionFrameRate", "TriggerMode", "TriggerSoftware"]
        exposure = cam.features()[0]
        assert (exposure.type, exposure.minimum, exposure.unit) == ("float", 1.0, "us")
        cam.set(ExposureTime=2500)
        assert cam.get("ExposureTime") == "2500"
        with pytest.raises(tavik_grab.FeatureError, match="nearest: Gain"):
            cam.get("Gian")
        with pytest.raises(tavik_grab.SettingsError, match="Gian"):
            cam.set("Gain=3 Gian=4")
        assert cam.get("Gain") == "3"  # the earlier one stays set, as the driver says
        with pytest.raises(tavik_grab.FeatureError, match="TriggerMode is Off"):
            cam.trigger()
        cam.grab()  # the camera still open and usable


def test_closed_by_close_with_collection_and_exit(camera):
    camera(SMALL)
    cam = tavik_grab.open()
    cam.close()
    cam.close()  # harmless
    with pytest.raises(tavik_grab.SessionClosedError):
        cam.grab()
    cam = tavik_grab.open()
    del cam
    gc.collect()
    assert not tavik_grab.list_cameras()[0].is_open
    # The interpreter's exit closes what is left open, a running stream included.
    completed = run_python(
        "import atexit, ctypes, tavik_grab\n"
        "tavik_grab.list_cameras()\n"
        "driver = ctypes.CDLL('libQCamDriver.so')\n"
        "driver.QCamSim_CallCount.restype = ctypes.c_uint64\n"
        # Registered before the package's own, so run after it.
        "atexit.register(lambda: print(driver.QCamSim_CallCount(b'open'), driver.QCamSim_CallCount(b'close'),"
        " driver.QCamSim_CallCount(b'stop')))\n"
        "kept = tavik_grab.open()\n"
        "kept.start()\n",
        settings=SMALL)
    assert (completed.returncode, completed.stdout) == (0, "1 1 1\n"), completed.stderr
    # A daemon thread still waiting on a session at the exit: its wait ends, told the session is closed,
    # and the exit neither waits for good nor crashes.
    completed = run_python(
        "import threading, time, tavik_grab\n"
        "cam = tavik_grab.open(settings='TriggerMode=On')\n"
        "cam.start()\n"
        "threading.Thread(target=cam.frames, args=(1, None), daemon=True).start()\n"
        "time.sleep(0.2)\n"
        "print('leaving')\n",
        settings=SMALL, timeout=30)
    assert (completed.returncode, completed.stdout) == (0, "leaving\n"), completed.stderr
    # The daemon's traceback (told the session is closed) may be cut short by the exit, or not come at all.
    assert "Fatal" not in completed.stderr, completed.stderr


def test_a_forked_child_refuses_the_parents_session_and_the_parent_goes_on():
    completed = run_python(
        "import os, tavik_grab\n"
        "cam = tavik_grab.open()\n"
        "cam.start()\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    for call in (cam.grab, cam.latest, lambda: cam.get('Gain'), tavik_grab.grab):\n"
        "        try:\n"
        "            call()\n"
        "        except tavik_grab.GrabError as error:\n"
        "            print('child', str(error)[:40], flush=True)\n"
        "    cam.close()\n"
        "    os._exit(0)\n"
        "os.waitpid(pid, 0)\n"
        "print('parent', cam.latest()[1].frame_id > 0, cam.closed)\n"
        "cam.close()\n",
        settings=SMALL, timeout=30)
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert lines[:3] == ["child tavik_grab: This camera session was open"] * 3, lines
    assert lines[3].startswith("child tavik_grab: This process was forked"), lines
    assert lines[4:] == ["parent True False"]


def test_ctrl_c_ends_the_wait_and_the_session_stays_usable():
    completed = run_python(
        "import os, signal, threading, time, tavik_grab\n"
        "with tavik_grab.open(settings='TriggerMode=On') as cam:\n"
        "    cam.start()\n"
        "    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()\n"
        "    started = time.monotonic()\n"
        "    try:\n"
        "        cam.frames(1, timeout=None)\n"
        "    except KeyboardInterrupt:\n"
        "        print('interrupted', time.monotonic() - started < 5, cam.state().running)\n"
        "    cam.trigger()\n"
        "    print('then', cam.frames(1, timeout=5)[1][0].frame_id)\n",
        settings=SMALL, timeout=30)
    assert (completed.returncode, completed.stdout) == (0, "interrupted True True\nthen 1\n"), completed.stderr


def test_two_sessions_stream_at_once_each_its_own_camera(camera):
    camera("cameras=2;" + SMALL)
    with tavik_grab.open(camera=1, settings="AcquisitionFrameRate=300") as first, \
            tavik_grab.open(camera=2, settings="AcquisitionFrameRate=200") as second:
        with pytest.raises(tavik_grab.CameraInUseError):
            tavik_grab.open(camera=1)
        with pytest.raises(tavik_grab.CameraInUseError):
            tavik_grab.grab(camera=2)
        first.start(buffers=64)
        second.start(buffers=64)
        taken = {}

        def take(cam, position):
            stack, infos = cam.frames(20, timeout=10)
            taken[position] = (set(stack[:, 0, 8].tolist()), infos)

        worker = threading.Thread(target=take, args=(second, 1))
        worker.start()
        take(first, 0)
        worker.join()
        assert taken[0][0] == {0} and taken[1][0] == {1}
        # Each camera's own ids, every frame between two taken ones counted as lost before the second.
        for _, infos in taken.values():
            assert all(later.frame_id == earlier.frame_id + 1 + later.lost_before
                       for earlier, later in zip(infos, infos[1:]))
        for cam in (first, second):
            state = cam.stop()
            assert state.delivered >= 20 and not state.running


def test_2000_session_calls_open_as_often_as_they_close(camera):
    camera(SMALL)
    opens, closes = calls("open"), calls("close")
    for _ in range(400):
        with tavik_grab.open() as cam:
            cam.grab()
            cam.get("Gain")
            cam.set(Gain=1)
            cam.state()
    assert calls("open") - opens == calls("close") - closes == 400
