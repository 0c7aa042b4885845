"""The Python front end in a process of its own: Ctrl-C, memory over many grabs, -m, a missing driver."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys

import pytest

import tavik_grab
from conftest import CONSOLE, run_python


def test_ctrl_c_stops_a_series_between_frames_with_the_camera_closed():
    child = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, time, tavik_grab\n"
         "print('ready', flush=True)\n"
         "started = time.monotonic()\n"
         "try:\n"
         "    tavik_grab.grab(frames=100)\n"
         "except KeyboardInterrupt:\n"
         "    cameras = tavik_grab.list_cameras()\n"
         "    print('interrupted', [c.is_open for c in cameras], time.monotonic() - started < 10)\n"
         "    print(tavik_grab.grab()[1].grab_status)\n"],
        env=dict(os.environ, QCAM_SIM="grabms=100;width=8;height=8"), stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "ready\n"
    # Half a second into a series of ten seconds: the frame under way ends, then the series.
    try:
        child.wait(timeout=0.5)
    except subprocess.TimeoutExpired:
        child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=30)
    assert child.returncode == 0, err
    assert out == "interrupted [False] True\n0\n"


def test_the_array_outlives_the_module_and_2000_grabs_hold_no_memory():
    completed = run_python(
        "import gc, sys, tavik_grab\n"
        "def resident():\n"
        "    return int(open('/proc/self/statm').read().split()[1]) * 4096\n"
        "for _ in range(200):\n"
        "    tavik_grab.grab()\n"
        "before = resident()\n"
        "for _ in range(2000):\n"
        "    frame, info = tavik_grab.grab()\n"
        "    del frame, info\n"
        "print('growth', (resident() - before) // 1024, 'libasan' in open('/proc/self/maps').read())\n"
        # The last array alone: the module, its records and the package forgotten.
        "kept = tavik_grab.grab(frames=2)[0]\n"
        "for name in [n for n in sys.modules if n.startswith('tavik_grab')]:\n"
        "    del sys.modules[name]\n"
        "del tavik_grab\n"
        "gc.collect()\n"
        "print('kept', kept.shape, int(kept[:, 0, 0].sum()))\n",
        settings="width=640;height=480")
    assert completed.returncode == 0, completed.stderr
    growth, kept = completed.stdout.splitlines()
    # KiB over 2,000 grabs of 600 KiB frames; under ASan, whose quarantine holds freed blocks by
    # design, ASan itself checks that every block goes back.
    _, kibibytes, sanitized = growth.split()
    assert sanitized == "True" or int(kibibytes) < 1024, growth
    assert kept == "kept (2, 480, 640) %d" % (2 * 4095)


@pytest.mark.parametrize("arguments, settings, status, out", [
    ([], "", 0, "frame: uint16, 1040-by-1392, minimum 0, maximum 4095\n"),
    (["--frames", "2", "--camera", "2"], "cameras=2;bits=8;width=4;height=3", 0,
     "frame: uint8, 2-by-3-by-4, minimum 0, maximum 255\n"),
    (["--frames", "2", "--no-stream"], "bits=8;width=4;height=3", 0, "frame: uint8, 2-by-3-by-4, minimum 0, maximum 255\n"),
    (["--unique-id", "170001"], "cameras=2;width=0", 2, "frame: empty, uint16, 1040-by-0\n"),
    (["--list"], "cameras=2;inuse=1", 0,
     "cameras: 2\ncamera 1: cameraId 1, cameraType 12, uniqueId 170000, free\n"
     "camera 2: cameraId 2, cameraType 12, uniqueId 170001, in use\n"),
    (["--camera", "2"], "", 2, ""),
    ([], "cameras=0", 2, ""),
    ([], "fail=open:29", 1, ""),
    ([], "fail=grab:15", 3, "frame: empty, uint8, 0-by-0\n"),  # the record as the failed grab left it
    (["--frames", "0"], "", 2, ""),
    (["--camera", "x"], "", 2, ""),
])
def test_the_module_entry(arguments, settings, status, out):
    completed = subprocess.run([sys.executable, "-m", "tavik_grab"] + arguments, capture_output=True, text=True,
                               env=dict(os.environ, QCAM_SIM=settings), timeout=60)
    assert (completed.returncode, completed.stdout) == (status, out), completed.stderr
    if status in (1, 2) and not out:
        assert completed.stderr.strip()  # says why


# A command line that the console refuses is refused by python3 -m tavik_grab in the same words, with
# the same status, before the driver is loaded (the simulator would report its malformed setting).
@pytest.mark.parametrize("arguments, refusal", [
    (["--list", "--frames", "2"], "--list grabs no frame: give --frames without --list"),
    (["--camera", "1", "--list"], "--list opens no camera: give --camera without --list"),
    (["--list", "--set", "Gain=2"], "--list opens no camera: give --set without --list"),
    (["--list", "--save", "a.tif"], "--list grabs nothing to save: give --save without --list"),
    (["--list", "--no-stream"], "--list grabs no frame: give --no-stream without --list"),
    (["--frames", "2", "--no-stream", "--no-stream"], "--no-stream is given twice"),
    (["--camera", "1", "--unique-id", "170000"], "--camera and --unique-id each choose the camera: give one of them"),
    (["--save", "a.tif", "--overwrite", "--overwrite"], "--overwrite is given twice"),
    (["--frames", "2", "--frames", "3"], "--frames is given twice"),
    (["--overwrite"], "--overwrite goes with --save FILE"),
    (["--frames", "0"], "--frames takes a whole number from 1 to 2147483647, not '0'"),
    (["--camera", "x"], "--camera takes a whole number from 1 to 2147483647, not 'x'"),
    (["--unique-id", "9223372036854775808"], "--unique-id takes a whole number, not '9223372036854775808'"),
    (["--set", "Gain"], "--set takes NAME=VALUE, not 'Gain'"),
    (["--set", "Gain=2;ExposureTime=5000"],
     "--set: the value of setting 'Gain' goes on with ';ExposureTime=5000': settings are separated by spaces, not ';'"),
    (["--set", "A=" + "x" * 4094], "--set: the settings are longer than 4095 characters"),
])
def test_the_module_entry_refuses_a_command_line_as_the_console_does(arguments, refusal):
    environment = dict(os.environ, QCAM_SIM="width=wide")
    module = subprocess.run([sys.executable, "-m", "tavik_grab"] + arguments, capture_output=True, text=True,
                            env=environment, timeout=60)
    console = subprocess.run([CONSOLE] + arguments, capture_output=True, text=True, env=environment, timeout=60)
    assert (module.returncode, module.stdout, module.stderr.splitlines()[-1]) == (2, "", "tavik_grab: " + refusal)
    assert (console.returncode, console.stdout, console.stderr.splitlines()[0]) == (2, "", "tavik_grab: " + refusal)


def test_the_module_entry_saves_the_frame_as_the_camera_gave_it(camera, tmp_path):
    image = pytest.importorskip("PIL.Image")
    settings = "width=40;height=30;bits=12"
    picture = tmp_path / "frame.png"
    completed = subprocess.run([sys.executable, "-m", "tavik_grab", "--save", str(picture)], capture_output=True,
                               text=True, env=dict(os.environ, QCAM_SIM=settings), timeout=60)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout.splitlines()[1] == "picture: %s" % picture
    # 16-bit samples, unscaled: the white square top-left holds the depth's top value.
    camera(settings)
    frame = tavik_grab.grab()[0]
    with image.open(picture) as saved:
        assert saved.size == (40, 30) and saved.mode.startswith("I")
        pixels = __import__("numpy").array(saved)
    assert (pixels == frame).all() and pixels[0, 0] == 4095


def test_a_package_without_its_driver_raises_a_load_error(tmp_path):
    # The package as installed elsewhere, with no driver beside it nor on the loader's path.
    package = pathlib.Path(tavik_grab.__file__).parent
    copy = tmp_path / "tavik_grab"
    shutil.copytree(package, copy, ignore=shutil.ignore_patterns("libQCamDriver*", "__pycache__"))
    environment = {key: value for key, value in os.environ.items() if key != "LD_LIBRARY_PATH"}
    environment["PYTHONPATH"] = str(tmp_path)
    completed = subprocess.run(
        [sys.executable, "-c",
         "import tavik_grab\n"
         "try:\n    tavik_grab.grab()\n"
         "except tavik_grab.LoadError as e:\n    print(e.step, e.status, 'libQCamDriver' in str(e))\n"],
        capture_output=True, text=True, env=environment, cwd=tmp_path, timeout=60)
    assert completed.stdout == "load None True\n", completed.stderr


def test_settings_on_a_driver_without_the_function_are_refused_before_any_open():
    # The simulated camera built without TavikDriver_ApplySettings, ahead of the one beside the module.
    folder = os.environ.get("TAVIK_SIX_OPERATIONS_DIR")
    if not folder:
        pytest.skip("TAVIK_SIX_OPERATIONS_DIR (set by the build's test) names no driver without the function")
    completed = subprocess.run(
        [sys.executable, "-c",
         "import tavik_grab\n"
         "try:\n    tavik_grab.grab(settings={'Gain': 2})\n"
         "except tavik_grab.SettingsNotSupportedError as e:\n"
         "    print(isinstance(e, tavik_grab.GrabError), e.step, e.status)\n    print(e)\n"
         # The first open fails: the refused call made none, so this one is the first.
         "try:\n    tavik_grab.grab(settings='')\n"
         "except tavik_grab.OpenError as e:\n    print(e.status)\n"
         "print(tavik_grab.grab(settings='')[1].grab_status)\n"],
        env=dict(os.environ, QCAM_SIM="width=8;height=8;fail=open:29:1", LD_LIBRARY_PATH=folder),
        capture_output=True, text=True, timeout=60)
    assert completed.stdout == ("True settings None\n"
                                "tavik_grab: The camera driver cannot apply settings: it has no "
                                "TavikDriver_ApplySettings.\n29\n0\n"), completed.stderr


_ADDRESS_SPACE = (
    "def capped(extra_mib):\n"
    "    import resource\n"
    "    status = open('/proc/self/status').read()\n"
    "    mapped = int(status.split('VmSize:')[1].split()[0]) * 1024\n"
    "    resource.setrlimit(resource.RLIMIT_AS, (mapped + extra_mib << 20, resource.RLIM_INFINITY))\n"
)


@pytest.mark.parametrize("in_thread", [False, True], ids=["main_thread", "worker_thread"])
@pytest.mark.parametrize("extra_mib", [150, 250, 400])
def test_a_driver_that_exhausts_the_heap_leaves_the_process_alive_and_the_camera_closed(extra_mib, in_thread):
    if "libasan" in open("/proc/self/maps").read():
        pytest.skip("an address-space cap leaves AddressSanitizer no room for its shadow memory")
    completed = run_python(
        "import ctypes, resource, threading, tavik_grab\n" + _ADDRESS_SPACE +
        "tavik_grab.list_cameras()\n"
        "driver = ctypes.CDLL('libQCamDriver.so')\n"
        "driver.QCamSim_CallCount.restype = ctypes.c_uint64\n"
        "driver.QCamSim_CallCount.argtypes = [ctypes.c_char_p]\n"
        "driver.QCamSim_Configure(b'exhaustheap=1;fail=grab:15;width=4;height=3')\n"
        "statuses = []\n"
        "def grab():\n"
        "    statuses.append(tavik_grab.grab()[1].grab_status)\n"
        "capped(%d)\n"
        "if %r:\n"
        "    worker = threading.Thread(target=grab)\n"
        "    worker.start()\n"
        "    worker.join()\n"
        "else:\n"
        "    grab()\n"
        "resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))\n"
        "print(statuses, driver.QCamSim_CallCount(b'open'), driver.QCamSim_CallCount(b'close'))\n"
        % (extra_mib, in_thread))
    assert (completed.returncode, completed.stdout) == (0, "[15] 1 1\n"), completed.stderr


# A child forked while another thread grabs inherits the run's lock held by a thread it does not
# have: its grabs raise at once. One forked while no grab runs grabs as ever. The parent waits a
# bounded time for the child, so that a hang fails the test instead of stopping it.
_FORK = (
    "import os, threading, time, tavik_grab\n"
    "def child_grabs():\n"
    "    try:\n"
    "        print('child', tavik_grab.grab()[1].grab_status, flush=True)\n"
    "    except tavik_grab.GrabError as error:\n"
    "        print('child', type(error).__name__, error.step, str(error), flush=True)\n"
    "    os._exit(0)\n"
    "def fork_and_wait():\n"
    "    pid = os.fork()\n"
    "    if pid == 0:\n"
    "        child_grabs()\n"
    "    deadline = time.monotonic() + 20\n"
    "    while time.monotonic() < deadline:\n"
    "        if os.waitpid(pid, os.WNOHANG)[0] == pid:\n"
    "            return\n"
    "        time.sleep(0.01)\n"
    "    os.kill(pid, 9)\n"
    "    print('child hung', flush=True)\n"
)


def test_a_child_forked_during_a_grab_refuses_to_grab_and_never_hangs():
    completed = run_python(
        _FORK +
        "grabber = threading.Thread(target=tavik_grab.grab)\n"
        "grabber.start()\n"
        "time.sleep(0.3)\n"
        "fork_and_wait()\n"
        "grabber.join()\n"
        "print('parent', tavik_grab.grab()[1].grab_status)\n",
        settings="grabms=1500;width=4;height=3")
    assert completed.returncode == 0, completed.stderr
    lines = completed.stdout.splitlines()
    assert lines[0].startswith("child GrabError None tavik_grab: This process was forked while another thread was "
                               "grabbing"), lines
    assert lines[1:] == ["parent 0"]


def test_a_child_forked_while_no_grab_runs_grabs():
    completed = run_python(_FORK + "tavik_grab.grab()\nfork_and_wait()\nprint('parent', tavik_grab.grab()[1].grab_status)\n",
                           settings="width=4;height=3")
    assert (completed.returncode, completed.stdout) == (0, "child 0\nparent 0\n"), completed.stderr
