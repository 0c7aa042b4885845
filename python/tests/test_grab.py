"""tavik_grab.grab and list_cameras against the simulated camera: arrays, records, failures, logging."""

import dataclasses
import logging
import threading
import time

import numpy
import pytest

import tavik_grab
from conftest import run_python


def index_bytes(count):
    return bytes(k % 256 for k in range(count))


@pytest.mark.parametrize("bits, dtype", [
    (1, numpy.uint8), (8, numpy.uint8), (9, numpy.uint16), (12, numpy.uint16), (16, numpy.uint16),
    (17, numpy.uint32), (32, numpy.uint32), (33, numpy.uint64), (64, numpy.uint64),
])
def test_dtype_shape_and_bytes_by_depth(camera, bits, dtype):
    camera("width=5;height=3;bits=%d;pattern=index" % bits)
    frame, info = tavik_grab.grab()
    assert frame.dtype == dtype and frame.shape == (3, 5)
    assert frame.tobytes() == index_bytes(15 * numpy.dtype(dtype).itemsize)
    assert (info.width, info.height, info.bits) == (5, 3, bits)

    # The picture the right way up: its white square, 2^bits - 1 unsigned, is in the top-left corner.
    camera("width=64;height=48;bits=%d" % bits)
    frame, _ = tavik_grab.grab()
    assert frame[0, 0] == frame.max() == 2**bits - 1
    assert frame[-1, -1] < frame[0, 0]


def test_the_array_owns_the_drivers_buffer(camera):
    frame, info = tavik_grab.grab()
    assert frame.shape == (1040, 1392) and frame.dtype == numpy.uint16 and frame.flags.c_contiguous
    assert frame.flags.writeable and not frame.flags.owndata
    assert type(frame.base).__name__ == "PyCapsule"  # the module's block, not a copy
    assert info == tavik_grab.FrameInfo(2895360, 3, 1392, 1040, 1447680, 12, info.frame_number, 0, 0,
                                        info.time_stamp, 1, 170000, 0, 0)
    with pytest.raises(AttributeError):
        info.width = 1  # frozen


def test_frame_info_has_the_fields_of_the_cores_table_in_its_order():
    # The extension hands a record's values in the table's order, and save() reads them by its names.
    names = tuple(field.name for field in dataclasses.fields(tavik_grab.FrameInfo))
    assert names == tavik_grab._tavik_grab.FRAME_INFO_FIELDS


# The stream's three fields close the record: a series on the simulated camera's stream counts its frames
# from 1 on the camera's clock, and a frame dropped on the way is counted in the next one and logged once;
# one frame, and a series of stream=False, say nothing of a stream (0). NumPy's bools are truths.
def test_the_stream_fields_of_a_series_and_of_one_acquisition_per_frame(camera, caplog):
    camera("width=4;height=2;bits=8;drop=2")
    frame, info = tavik_grab.grab()
    assert (info.frame_id, info.timestamp_ns, info.lost_before) == (0, 0, 0)
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        frames, infos = tavik_grab.grab(frames=3, stream=numpy.True_)
    assert frames.shape == (3, 2, 4)
    assert [(i.frame_id, i.lost_before) for i in infos] == [(1, 0), (3, 1), (4, 0)]
    assert 0 < infos[0].timestamp_ns < infos[1].timestamp_ns < infos[2].timestamp_ns
    assert [r.getMessage() for r in caplog.records if "lost" in r.getMessage()] == [
        "tavik_grab: 1 frame was lost during the series."]
    for stream in (False, numpy.False_):
        frames, infos = tavik_grab.grab(frames=2, stream=stream)
        assert frames.shape == (2, 2, 4)
        assert [(i.frame_id, i.timestamp_ns, i.lost_before) for i in infos] == [(0, 0, 0)] * 2
    assert tavik_grab.FrameInfo(*range(14)).lost_before == 0  # the 14 fields of before still make one


def test_a_larger_buffer_is_viewed_and_a_short_one_copied(camera):
    # A buffer larger than the frame: its leading bytes, no copy.
    camera("width=4;height=2;bits=8;pattern=index;imagesize=100")
    frame, info = tavik_grab.grab()
    assert frame.tobytes() == index_bytes(8) and type(frame.base).__name__ == "PyCapsule"
    assert info.buffer_size == 100
    # The driver says it wrote fewer bytes than the frame holds: the rest reads zero, as in the plug-in.
    camera("width=4;height=2;bits=8;pattern=index;returnsize=5")
    frame, _ = tavik_grab.grab()
    assert frame.tobytes() == index_bytes(5) + bytes(3)
    # The record claims a frame larger than the buffer: a copy of its size, the missing bytes zero.
    camera("width=4;height=2;bits=8;pattern=index;returnheight=3")
    frame, info = tavik_grab.grab()
    assert frame.shape == (3, 4) and frame.flags.owndata and info.height == 3
    assert frame.tobytes() == index_bytes(8) + bytes(4)


@pytest.mark.parametrize("settings, message, dtype", [
    ("bits=65;width=2;height=2", "tavik_grab: Unsupported bit depth: 65", numpy.uint32),
    ("returnwidth=-3", "tavik_grab: Invalid frame size: -3 x 1040", numpy.uint16),
])
def test_a_frame_no_array_can_hold_is_empty_with_a_warning(camera, caplog, settings, message, dtype):
    camera(settings)
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        frame, info = tavik_grab.grab()
    assert frame.size == 0 and frame.dtype == dtype and info.grab_status == 0
    assert caplog.messages == [message]


def test_every_text_goes_to_the_logger_without_line_ends(camera, caplog, capfd):
    camera("cameras=2")
    with caplog.at_level(logging.DEBUG, logger="tavik_grab"):
        tavik_grab.grab(camera=2)
    entry = "Found camera (%d)\n cameraId: %d\n cameraType: 12\n uniqueId: %d\n isOpen: 0"
    assert [(record.levelno, record.getMessage()) for record in caplog.records] == [
        (logging.DEBUG, "tavik_grab"), (logging.DEBUG, "QCamDriver already loaded..."),
        (logging.DEBUG, "Found 2 cameras."), (logging.DEBUG, entry % (0, 1, 170000)),
        (logging.DEBUG, entry % (1, 2, 170001))]
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize("operation, messages", [
    ("grab", ["QCam_Err: qerrCameraFault", "tavik_grab: Failed to grab frame."]),
    ("close", ["QCam_Err: qerrCameraFault", "tavik_grab: Failed to close camera."]),
])
def test_a_failed_grab_or_close_is_a_status_and_a_warning(camera, caplog, operation, messages):
    camera("fail=%s:15" % operation)
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        frame, info = tavik_grab.grab()
    assert frame.shape == (info.height, info.width)  # whatever the driver left in the record
    assert (info.grab_status, info.close_status) == ((15, 0) if operation == "grab" else (0, 15))
    assert caplog.messages == messages and {r.levelno for r in caplog.records} == {logging.WARNING}


@pytest.mark.parametrize("operation, error, status, message", [
    ("load", tavik_grab.LoadError, 4, "tavik_grab: Failed to load camera driver."),
    ("list", tavik_grab.ListError, 16, "tavik_grab: Failed to list available cameras."),
    ("open", tavik_grab.OpenError, 29, "tavik_grab: Failed to open camera."),
    ("info", tavik_grab.InfoError, 13, "tavik_grab: Failed to get camera info."),
])
def test_each_failing_step_raises_its_error(camera, caplog, operation, error, status, message):
    camera("fail=%s:%d" % (operation, status))
    with caplog.at_level(logging.WARNING, logger="tavik_grab"), pytest.raises(error) as raised:
        tavik_grab.grab(frames=2)
    assert isinstance(raised.value, tavik_grab.GrabError) and isinstance(raised.value, RuntimeError)
    assert (raised.value.step, raised.value.status, str(raised.value)) == (operation, status, message)
    assert caplog.messages[0].startswith("QCam_Err: ")  # the driver's own message is logged
    # The camera fixture checks, once the failure is gone, that no camera stayed open.


def test_no_memory_for_the_frames_raises_an_allocation_error_after_the_close(camera):
    meminfo = dict(line.split(":", 1) for line in open("/proc/meminfo"))
    memory = (int(meminfo["MemTotal"].split()[0]) + int(meminfo["SwapTotal"].split()[0])) * 1024
    if open("/proc/sys/vm/overcommit_memory").read().strip() == "1":
        pytest.skip("this system promises any amount of memory (vm.overcommit_memory = 1)")
    # Series of 4 GiB frames, together twice what the system has: the block cannot be had.
    camera("imagesize=4294967295;width=2;height=2")
    with pytest.raises(tavik_grab.AllocationError) as raised:
        tavik_grab.grab(frames=2 * memory // 4294967295 + 2)
    assert isinstance(raised.value, MemoryError)
    assert (raised.value.step, raised.value.status) == ("allocation", None)
    assert str(raised.value) == "tavik_grab: Failed to allocate frame buffer."


@pytest.mark.parametrize("settings, arguments, error, step, message", [
    ("cameras=0", {}, tavik_grab.NoCameraError, "list", "tavik_grab: No camera found."),
    ("cameras=2;inuse=1", {"camera": 2}, tavik_grab.CameraInUseError, "open",
     "tavik_grab: The camera is in use by another program."),
    ("cameras=2", {"camera": 3}, tavik_grab.NoSuchCameraError, "list", "tavik_grab: No camera 3 in the list."),
    ("", {"unique_id": 5}, tavik_grab.NoSuchCameraError, "list", "tavik_grab: No camera with uniqueId 5."),
])
def test_no_usable_camera(camera, settings, arguments, error, step, message):
    camera(settings)
    with pytest.raises(error) as raised:
        tavik_grab.grab(**arguments)
    assert (raised.value.step, raised.value.status, str(raised.value)) == (step, None, message)
    assert isinstance(raised.value, LookupError) == (error is tavik_grab.NoSuchCameraError)


def test_the_camera_chosen_by_position_or_unique_id(camera):
    camera("cameras=3;uniqueids=501,502,503;cameraids=7,8,9")
    assert tavik_grab.grab()[1].camera_id == 7
    assert (tavik_grab.grab(camera=2)[1].camera_id, tavik_grab.grab(camera=2)[1].unique_id) == (8, 502)
    assert tavik_grab.grab(unique_id=503)[1].camera_id == 9


def test_list_cameras_opens_nothing(camera, caplog):
    camera("cameras=3;inuse=1;uniqueids=501,502,503")
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        cameras = tavik_grab.list_cameras()
    assert cameras == [tavik_grab.Camera(1, 12, 501, False), tavik_grab.Camera(2, 12, 502, True),
                       tavik_grab.Camera(3, 12, 503, False)]
    assert caplog.messages == []
    camera("cameras=0")
    assert tavik_grab.list_cameras() == []
    camera("fail=list:16")
    with pytest.raises(tavik_grab.ListError):
        tavik_grab.list_cameras()


def test_a_series_with_a_failed_grab_in_the_middle(camera, caplog):
    camera("width=4;height=2;bits=8;pattern=index;fail=grab:15:1:1")
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        frames, infos = tavik_grab.grab(frames=3)
    assert frames.shape == (3, 2, 4) and type(frames.base).__name__ == "PyCapsule"
    assert [info.grab_status for info in infos] == [0, 15, 0]
    assert {info.close_status for info in infos} == {0}
    assert infos[2].frame_number == infos[0].frame_number + 2  # the failed grab counted no frame
    assert frames[0].tobytes() == frames[2].tobytes() == index_bytes(8)
    assert not frames[1].any()  # the failed grab's part, whatever the driver left in it
    assert caplog.messages == ["QCam_Err: qerrCameraFault", "tavik_grab: Failed to grab frame."]


def test_a_series_takes_the_geometry_of_its_first_good_frame(camera, caplog):
    camera("width=4;height=2;bits=8;pattern=index;fail=grab:15:1")
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        frames, infos = tavik_grab.grab(frames=2)
    assert frames.shape == (2, 2, 4) and [info.grab_status for info in infos] == [15, 0]
    assert not frames[0].any() and frames[1].tobytes() == index_bytes(8)
    assert "differs" not in " ".join(caplog.messages)


@pytest.mark.parametrize("frames, failing", [(3, "fail=grab:15"), (3, "fail=grab:15:1:1"), (1, "fail=grab:15")])
def test_a_failed_grab_that_wrote_part_of_its_frame_reads_zero(camera, frames, failing):
    # The driver wrote the leading bytes and the geometry before failing, as one that lost packets does.
    camera("width=4;height=3;bits=8;pattern=index;tornbytes=3;" + failing)
    stack, infos = tavik_grab.grab(frames=frames)
    assert stack.shape == (frames, 3, 4)
    for frame, info in zip(stack, infos):
        assert frame.tobytes() == (bytes(12) if info.grab_status else index_bytes(12))


@pytest.mark.parametrize("settings, frames", [
    ("bits=8", None), ("bits=16", None), ("bits=32", None), ("bits=8", 2),
])
def test_a_frame_no_memory_can_hold_raises_an_allocation_error_with_its_records(camera, settings, frames):
    # The record claims 2147483647 x 2147483647 pixels: a byte count that exists, but no memory.
    camera("width=4;height=2;returnwidth=2147483647;returnheight=2147483647;" + settings)
    with pytest.raises(tavik_grab.AllocationError) as raised:
        tavik_grab.grab(frames=frames)
    assert isinstance(raised.value, MemoryError) and raised.value.step == "allocation"
    infos = raised.value.info if frames is not None else [raised.value.info]
    assert [(info.width, info.height, info.grab_status) for info in infos] == [(2147483647, 2147483647, 0)] * (frames or 1)


def test_a_series_whose_parts_differ_from_the_frames_is_copied(camera):
    # Each frame's part of the buffer larger than the frame: packed into an array of its own.
    camera("width=4;height=2;bits=8;pattern=index;imagesize=12")
    frames, infos = tavik_grab.grab(frames=2)
    assert frames.shape == (2, 2, 4) and frames.flags.owndata
    assert frames.tobytes() == index_bytes(8) * 2
    # The record claims a narrower frame than each part holds: each frame's leading bytes, packed.
    camera("width=4;height=2;bits=8;pattern=index;returnwidth=3")
    frames, infos = tavik_grab.grab(frames=2)
    assert frames.shape == (2, 2, 3) and frames.tobytes() == index_bytes(6) * 2


@pytest.mark.parametrize("arguments, error, message", [
    ({"camera": 0}, ValueError, "camera counts from 1 (the first listed camera), not 0"),
    ({"camera": -1}, ValueError, "camera counts from 1 (the first listed camera), not -1"),
    ({"camera": 2**31}, ValueError, "camera counts from 1 (the first listed camera), not 2147483648"),
    ({"camera": 1.0}, TypeError, "camera must be a whole number, not float"),
    ({"camera": True}, TypeError, "camera must be a whole number, not bool"),
    ({"camera": "1"}, TypeError, "camera must be a whole number, not str"),
    ({"unique_id": 2**63}, ValueError, "unique_id 9223372036854775808 is beyond any camera's"),
    ({"unique_id": -2**100}, ValueError, "unique_id -1267650600228229401496703205376 is beyond any camera's"),
    ({"unique_id": 1.5}, TypeError, "unique_id must be a whole number, not float"),
    ({"camera": 1, "unique_id": 170000}, ValueError, "camera and unique_id each choose the camera: give one of them"),
    ({"frames": 0}, ValueError, "frames must be from 1 to 2147483647, not 0"),
    ({"frames": 2**31}, ValueError, "frames must be from 1 to 2147483647, not 2147483648"),
    ({"frames": 2.0}, TypeError, "frames must be a whole number, not float"),
    ({"frames": 2, "stream": 0}, ValueError, "stream takes True or False, not 0"),
    ({"stream": "no"}, ValueError, "stream takes True or False, not 'no'"),
    ({"stream": None}, ValueError, "stream takes True or False, not None"),
])
def test_a_bad_argument_is_refused_before_the_driver_is_loaded(arguments, error, message):
    # The simulated driver would report its malformed setting at its load: nothing is printed.
    completed = run_python(
        "import tavik_grab\n"
        "try:\n    tavik_grab.grab(**%r)\nexcept %s as e:\n    print(e)\n" % (arguments, error.__name__),
        settings="width=wide")
    assert (completed.stdout, completed.stderr) == ("tavik_grab: %s\n" % message, "")


def test_numpy_integers_are_whole_numbers_and_numpy_bools_are_not(camera):
    camera("cameras=2")
    assert tavik_grab.grab(camera=numpy.int64(2), frames=numpy.uint8(1))[1][0].camera_id == 2
    for truth in (numpy.True_, numpy.bool_(False)):
        with pytest.raises(TypeError):
            tavik_grab.grab(camera=truth)
        with pytest.raises(TypeError):
            tavik_grab.grab(frames=truth)


@pytest.mark.parametrize("frames", [None, 1, 2])
def test_frames_given_is_a_stack_and_a_list_for_every_number(camera, frames):
    camera("width=4;height=2;bits=8;pattern=index")
    if frames is None:
        frame, info = tavik_grab.grab()
        assert frame.shape == (2, 4) and isinstance(info, tavik_grab.FrameInfo)
        return
    stack, infos = tavik_grab.grab(frames=frames)
    assert stack.shape == (frames, 2, 4) and stack.tobytes() == index_bytes(8) * frames
    assert isinstance(infos, list) and len(infos) == frames


def test_two_threads_grab_one_after_the_other(camera):
    camera("grabms=150")
    results, errors = [], []

    def grab_one():
        try:
            results.append(tavik_grab.grab()[1])
        except Exception as error:  # noqa: BLE001 - the test reports whatever a thread met
            errors.append(error)

    threads = [threading.Thread(target=grab_one) for _ in range(2)]
    for thread in threads:
        thread.start()
    # While the first grab waits on the camera, the main thread still runs: the GIL is released.
    ticks = 0
    while any(thread.is_alive() for thread in threads):
        ticks += 1
        time.sleep(0.01)
    assert errors == [] and len(results) == 2 and {info.grab_status for info in results} == {0}
    assert results[0].frame_number != results[1].frame_number
    # Side by side, the second would have found the camera in use; and the main thread ran meanwhile.
    assert ticks >= 10


def _scaled(plain, scale):
    """The simulated camera's rule: the ramp times Gain x ExposureTime / 10000 us, down to a whole
    number, up to one below the square's full scale; the square's rows keep their first pixels."""
    expected = numpy.minimum(numpy.floor(plain.astype(numpy.float64) * scale), 254).astype(numpy.uint8)
    expected[:2, :3] = plain[:2, :3]
    return expected


@pytest.mark.parametrize("settings, scale", [
    ({"Gain": 2}, 2.0),
    ("Gain=2", 2.0),
    ({"ExposureTime": 5000, "Gain": 3}, 1.5),
    ("ExposureTime=5000   Gain=3", 1.5),
    ({"Gain": numpy.int16(1), "ExposureTime": numpy.float32(2500.0)}, 0.25),
    ({"Gain": 0.1}, 0.1),
    ({}, 1.0),
    ("", 1.0),
])
def test_settings_scale_the_ramp_by_the_simulated_cameras_rule(camera, settings, scale):
    camera("width=16;height=16;bits=8")
    plain, _ = tavik_grab.grab()
    frame, _ = tavik_grab.grab(settings=settings)
    assert numpy.array_equal(frame, _scaled(plain, scale))
    # A series: set once, for every frame; and kept on the camera for the next call.
    frames, _ = tavik_grab.grab(frames=3, settings=settings)
    assert all(numpy.array_equal(f, _scaled(plain, scale)) for f in frames)
    assert numpy.array_equal(tavik_grab.grab()[0], _scaled(plain, scale))


@pytest.mark.parametrize("settings, status, message", [
    ({"Gain": 2, "GainRaw": 1}, 1,
     "tavik_grab: Failed to apply camera settings: GainRaw: no such feature; nearest: Gain."),
    ("Gain=101", 2, "tavik_grab: Failed to apply camera settings: Gain=101: expected a number from 0 to 100."),
])
def test_a_refused_setting_raises_settings_error_with_the_camera_closed(camera, settings, status, message):
    camera("width=16;height=16;bits=8")
    with pytest.raises(tavik_grab.SettingsError) as raised:
        tavik_grab.grab(settings=settings)
    assert isinstance(raised.value, tavik_grab.GrabError)
    assert (str(raised.value), raised.value.step, raised.value.status) == (message, "settings", status)
    assert not tavik_grab.list_cameras()[0].is_open
    assert tavik_grab.grab()[1].grab_status == 0


@pytest.mark.parametrize("settings, error, message", [
    ({"": 1}, ValueError, "tavik_grab: a setting has an empty name"),
    ({"Ga-in": 1}, ValueError, "tavik_grab: setting name 'Ga-in' has a character other than a letter, a digit or '_'"),
    ({"Gain": 1j}, TypeError, "tavik_grab: setting 'Gain' must be a real number or a text, not complex"),
    ({"Gain": [1, 2]}, TypeError, "tavik_grab: setting 'Gain' must be a real number or a text, not list"),
    ({"Gain": float("nan")}, ValueError, "tavik_grab: setting 'Gain' must be a finite number, not nan"),
    ({"Name": "a b"}, ValueError, "tavik_grab: the value of setting 'Name' has a space, '=' or a control "
                                  "character, which the settings text cannot carry"),
    ({"Name": ""}, ValueError, "tavik_grab: setting 'Name' has an empty value"),
    ({1: 2}, TypeError, "tavik_grab: a setting's name must be a text, not int"),
    ("Gain", ValueError, "tavik_grab: setting 'Gain' is not NAME=VALUE"),
    ("A=1=2", ValueError, "tavik_grab: the value of setting 'A' has a space, '=' or a control character, which "
                          "the settings text cannot carry"),
    (5, TypeError, "tavik_grab: settings must be a dict of names and values or a text 'NAME=VALUE ...', not int"),
    # The room the other front ends read settings into, for a text and for the pairs of a dict.
    ("A=" + "x" * 4094, ValueError, "tavik_grab: the settings are longer than 4095 characters"),
    ("A=1 " * 2_500_000, ValueError, "tavik_grab: the settings are longer than 4095 characters"),
    ({"N" * 5000: 1}, ValueError, "tavik_grab: the settings are longer than 4095 characters"),
    ({"A": "x" * 3000, "B": "y" * 3000}, ValueError, "tavik_grab: the settings are longer than 4095 characters"),
    ("Gain=2;ExposureTime=5000", ValueError, "tavik_grab: the value of setting 'Gain' goes on with "
                                             "';ExposureTime=5000': settings are separated by spaces, not ';'"),
])
def test_bad_settings_are_refused_as_bad_arguments(camera, settings, error, message):
    with pytest.raises(error) as raised:
        tavik_grab.grab(settings=settings)
    assert str(raised.value) == message


def test_the_longest_settings_text_reaches_the_driver(camera):
    with pytest.raises(tavik_grab.SettingsError) as raised:
        tavik_grab.grab(settings="A=" + "x" * 4093)
    assert "A: no such feature" in str(raised.value)


def test_numbers_are_written_as_the_driver_reads_them_back():
    text = tavik_grab._settings_text({"A": 5000.0, "B": -3, "C": 0.1 + 0.2, "D": 2**70, "E": True, "F": 1e300})
    assert text == "A=5000 B=-3 C=0.30000000000000004 D=1180591620717411303424 E=1 F=1e+300"


def test_bad_settings_load_no_driver():
    completed = run_python(
        "import tavik_grab\n"
        "try:\n    tavik_grab.grab(settings={'Gain': 'a b'})\n"
        "except ValueError:\n    print('refused')\n",
        settings="width=wide")
    assert (completed.stdout, completed.stderr) == ("refused\n", "")
