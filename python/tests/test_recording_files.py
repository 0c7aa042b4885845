"""Recordings read back by other programs' readers (tifffile, PIL, tiffinfo, ImageJ) whatever the disk, another
writer or the caller's arrays do: an OME-TIFF time series, every page's record, a file whole after a failure."""

import ctypes
import logging
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

import tavik_grab
from conftest import CONSOLE
from test_save import ACQUISITION, RECORD_FIELDS, page_record, part_files

tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

IMAGEJ_JAR = "/usr/share/java/ij.jar"
ISO_UTC_MILLISECONDS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")

# Prints every frame of the file ImageJ opens, a line of its pixel values each.
IMAGEJ_MACRO = """
open(getArgument());
print("frames " + nSlices + " " + getWidth() + "x" + getHeight());
for (s = 1; s <= nSlices; s++) {
  setSlice(s);
  line = "";
  for (y = 0; y < getHeight(); y++) for (x = 0; x < getWidth(); x++) line = line + " " + getPixel(x, y);
  print(line);
}
"""


def console(settings, *arguments, **popen):
    return subprocess.run([CONSOLE, "--quiet"] + list(arguments), env=dict(os.environ, QCAM_SIM=settings),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120, **popen)


def read_whole(path, caplog):
    """The file as tifffile, PIL and tiffinfo read it, each without a warning: (series, pixels, records)."""
    caplog.clear()
    with caplog.at_level(logging.WARNING, logger="tifffile"):
        with tifffile.TiffFile(path) as tiff:
            records = [page_record(page) for page in tiff.pages]  # before the series makes the pages frames
        with tifffile.TiffFile(path) as tiff:
            series = tiff.series[0]
            pixels = series.asarray()
            ome = tifffile.xml2dict(tiff.ome_metadata)["OME"] if tiff.is_ome else None
            axes = series.axes
    assert not caplog.records, [record.getMessage() for record in caplog.records]
    with Image.open(path) as image:
        assert image.n_frames == len(records)
        for k in range(image.n_frames):
            image.seek(k)
            assert (np.array(image) == pixels[k]).all(), k
    if shutil.which("tiffinfo"):
        info = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True)
        assert info.returncode == 0 and info.stderr == "", info.stderr
    return axes, pixels, records, ome


def imagej_frames(path):
    """Every frame ImageJ itself opens of path, headless under xvfb-run; None where it is not installed."""
    if not os.path.exists(IMAGEJ_JAR) or not shutil.which("xvfb-run") or not shutil.which("java"):
        return None
    with tempfile.NamedTemporaryFile("w", suffix=".ijm", delete=False) as macro:
        macro.write(IMAGEJ_MACRO)
    try:
        completed = subprocess.run(["xvfb-run", "-a", "java", "-Djava.awt.headless=false", "-cp", IMAGEJ_JAR,
                                    "ij.ImageJ", "-batch", macro.name, str(path)],
                                   capture_output=True, text=True, timeout=120)
    finally:
        os.unlink(macro.name)
    lines = completed.stdout.splitlines()
    assert lines and lines[0].startswith("frames "), completed.stdout + completed.stderr
    return [[int(float(value)) for value in line.split()] for line in lines[1:]]


# A recording of every depth the simulated camera draws as 8 or 16 bits, 12-bit frames among them.
@pytest.mark.parametrize("bits", [8, 12, 16])
def test_a_recording_is_an_ome_time_series_that_every_reader_opens(tmp_path, caplog, bits):
    path = tmp_path / "series.tif"
    # On the simulated camera's stream at 20 frames a second: 50 ms between frames by its clock.
    completed = console("width=7;height=5;bits=%d" % bits, "--frames", "6", "--set", "Gain=2",
                        "--set", "AcquisitionFrameRate=20", "--save", str(path))
    assert completed.returncode == 0, completed.stderr
    axes, pixels, records, ome = read_whole(path, caplog)
    assert axes == "TYX" and pixels.shape == (6, 5, 7) and pixels.dtype == (np.uint8 if bits == 8 else np.uint16)
    frames = ome["Image"]["Pixels"]
    assert (frames["SizeT"], frames["SignificantBits"], frames["Type"]) == (6, bits, str(pixels.dtype))
    assert frames["TimeIncrement"] == pytest.approx(0.05) and frames["TimeIncrementUnit"] == "s"  # 50 ms a frame
    assert ISO_UTC_MILLISECONDS.match(ome["Image"]["AcquisitionDate"])
    for index, record in enumerate(records):
        assert list(record) == ["index"] + RECORD_FIELDS + ACQUISITION
        assert record["index"] == index and record["bits"] == bits and record["grabStatus"] == 0
        assert ISO_UTC_MILLISECONDS.match(record["wallTime"]), record
        assert "simulated" in record["driver"] and "libQCamDriver.so" in os.path.basename(record["driverFile"])
        assert record["settings"] == "Gain=2 AcquisitionFrameRate=20"
    with tifffile.TiffFile(path) as tiff:
        for page in tiff.pages:
            assert page.tags["MaxSampleValue"].value == 2**bits - 1
            assert page.tags["Software"].value == "tavik_grab " + tavik_grab.__version__
            assert re.match(r"^\d{4}:\d\d:\d\d \d\d:\d\d:\d\d$", page.tags["DateTime"].value)
    opened = imagej_frames(path)
    if opened is None:
        pytest.skip("ImageJ is not installed (Debian: imagej, xvfb)")
    assert opened == [frame.ravel().tolist() for frame in pixels]


def test_a_twelve_bit_frame_in_png_says_its_significant_bits(camera, tmp_path):
    camera("width=6;height=4;bits=12")
    frame, info = tavik_grab.grab()
    tavik_grab.save(tmp_path / "frame.png", frame, info)
    with open(tmp_path / "frame.png", "rb") as png:
        data = png.read()
    at = data.index(b"sBIT")
    assert data[at + 4] == 12


# A recording that ends early (Ctrl-C, a full disk) says the frames it holds; one with failed grabs
# the time between the frames that worked.
def test_an_early_end_leaves_a_true_series(tmp_path, caplog):
    path = tmp_path / "stopped.tif"
    child = subprocess.Popen([CONSOLE, "--quiet", "--frames", "100", "--set", "AcquisitionFrameRate=20", "--save",
                              str(path)], stdout=subprocess.DEVNULL,
                             env=dict(os.environ, QCAM_SIM="width=8;height=8;fail=grab:15:2:3"))
    time.sleep(0.8)
    child.send_signal(2)
    assert child.wait(timeout=30) == 130
    axes, pixels, records, ome = read_whole(path, caplog)
    assert axes == "TYX" and 5 <= len(records) < 100 and ome["Image"]["Pixels"]["SizeT"] == len(records)
    assert [record["grabStatus"] for record in records[:6]] == [0, 0, 0, 15, 15, 0]
    assert ome["Image"]["Pixels"]["TimeIncrement"] == pytest.approx(0.05)


def _mounted_tmpfs(folder, size):
    if os.geteuid() != 0:
        pytest.skip("a full disk is a small tmpfs, which only root can mount")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("this machine lets no tmpfs be mounted: " + mounted.stderr.strip())


# A full disk: the file cut back to its last whole page, finished and renamed, read without a warning,
# in the console and in Python; a recording whose first page does not fit leaves no file.
def test_a_full_disk_leaves_a_whole_file_under_its_name(tmp_path, caplog):
    small = tmp_path / "small"
    small.mkdir()
    _mounted_tmpfs(small, "2m")
    try:
        settings = "width=100;height=100;bits=16"
        completed = console(settings, "--frames", "200", "--save", str(small / "ser.tif"))
        assert completed.returncode == 5
        assert "tavik_grab: Cannot save frame " in completed.stderr and "No space left on device" in completed.stderr
        axes, pixels, records, ome = read_whole(small / "ser.tif", caplog)
        assert axes == "TYX" and 50 < len(records) < 200 and ome["Image"]["Pixels"]["SizeT"] == len(records)
        assert [record["index"] for record in records] == list(range(len(records)))
        assert not part_files(small)

        os.unlink(small / "ser.tif")
        environment = dict(os.environ, QCAM_SIM=settings)
        script = ("import sys, tavik_grab\n"
                  "try:\n"
                  "    tavik_grab.record(sys.argv[1], frames=200)\n"
                  "except tavik_grab.SaveError as error:\n"
                  "    print(error)\n")
        recorded = subprocess.run([sys.executable, "-c", script, str(small / "py.tif")], env=environment,
                                  capture_output=True, text=True, timeout=120)
        assert "No space left on device" in recorded.stdout, recorded.stdout + recorded.stderr
        _, _, python_records, _ = read_whole(small / "py.tif", caplog)
        assert len(python_records) == len(records)

        # A first page that does not fit: no file.
        os.unlink(small / "py.tif")
        filler = os.open(small / "filler", os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"\0" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        completed = console(settings, "--frames", "3", "--save", str(small / "none.tif"))
        assert completed.returncode == 5 and "No space left on device" in completed.stderr
        assert sorted(os.listdir(small)) == ["filler"]
    finally:
        subprocess.run(["umount", str(small)], check=False)


# Two writers of one file at once: each its own temporary file; with overwriting the last to finish
# is the file, whole; without, the first to finish is, and the other says where its frames are.
@pytest.mark.parametrize("overwrite", [True, False], ids=["overwriting", "not_overwriting"])
def test_two_writers_of_one_file_never_mix(tmp_path, caplog, overwrite):
    path = tmp_path / "same.tif"
    asked = ["--overwrite"] if overwrite else []
    environment = dict(os.environ, QCAM_SIM="width=6;height=4;grabms=20")
    long = subprocess.Popen([CONSOLE, "--quiet", "--frames", "50", "--save", str(path)] + asked, env=environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(0.3)
    short = console("width=6;height=4", "--frames", "5", "--save", str(path), *asked)
    assert short.returncode == 0, short.stderr
    assert len(read_whole(path, caplog)[2]) == 5  # in place at once, whole, as the long one still writes
    _, error = long.communicate(timeout=60)
    if overwrite:
        assert long.returncode == 0, error
        assert len(read_whole(path, caplog)[2]) == 50
        assert not part_files(tmp_path)
    else:
        assert long.returncode == 5
        [part] = part_files(tmp_path)
        assert error == ("tavik_grab: Cannot save to '%s': the file appeared while it was written; the frames are "
                         "in '%s'.\n" % (path, part))
        assert len(read_whole(path, caplog)[2]) == 5
        assert len(read_whole(part, caplog)[2]) == 50


def _call_counts():
    driver = ctypes.CDLL("libQCamDriver.so")
    driver.QCamSim_CallCount.restype = ctypes.c_uint64
    driver.QCamSim_CallCount.argtypes = [ctypes.c_char_p]
    return [driver.QCamSim_CallCount(name) for name in (b"load", b"open", b"grab")]


# What the file system refuses is refused before the driver is loaded (no load, no open counted); an
# old .part of the file's name, a link or a folder, is no reason to refuse any more.
def test_the_file_system_s_refusals_come_before_the_driver_is_loaded(camera, tmp_path):
    camera("width=4;height=3")
    too_long = tmp_path / ("n" * 250 + ".tif")
    unwritable = tmp_path / "locked"
    unwritable.mkdir(mode=0o500)
    before = _call_counts()
    for call, says in [(lambda: tavik_grab.record(too_long, frames=3), "File name too long"),
                       (lambda: tavik_grab.record(tmp_path / "no" / "x.tif", frames=3), "No such file or directory")]:
        with pytest.raises(tavik_grab.SaveError, match=says):
            call()
    if os.geteuid() != 0:  # root writes any folder
        with pytest.raises(tavik_grab.SaveError, match="Permission denied"):
            tavik_grab.record(unwritable / "x.tif", frames=3)
    assert _call_counts() == before
    for arguments in (["--frames", "3", "--save", str(too_long)], ["--save", str(too_long)]):
        # A load would fail and say so: the refusal comes first.
        completed = console("fail=load:9", *arguments)
        assert completed.returncode == 5, completed.stderr
        assert completed.stderr.startswith("tavik_grab: Cannot save to '%s': its temporary file" % too_long)
        assert completed.stderr.endswith("-N.part' after it, cannot be made: File name too long.\n")
    for arguments in (["--frames", "3", "--save", str(too_long)], ["--save", str(too_long)]):
        module = subprocess.run([sys.executable, "-m", "tavik_grab"] + arguments, capture_output=True, text=True,
                                env=dict(os.environ, QCAM_SIM="fail=load:9"), timeout=60)
        assert module.returncode == 5 and "File name too long" in module.stderr, module.stderr

    os.symlink(tmp_path / "elsewhere", tmp_path / "a.tif.part")
    (tmp_path / "e.tif.part").mkdir()
    assert tavik_grab.record(tmp_path / "a.tif", frames=2).frames_written == 2
    assert console("width=4;height=3", "--frames", "2", "--save", str(tmp_path / "e.tif")).returncode == 0
    assert os.path.islink(tmp_path / "a.tif.part") and not os.path.exists(tmp_path / "elsewhere")
    assert os.path.isdir(tmp_path / "e.tif.part")
    assert tifffile.imread(tmp_path / "a.tif").shape == tifffile.imread(tmp_path / "e.tif").shape == (2, 3, 4)


# save() writes the values it is given, of either byte order, checks them against their records, and
# takes an array without one.
@pytest.mark.parametrize("extension", ["tif", "png", "pgm"])
def test_save_writes_the_values_it_is_given(camera, tmp_path, extension):
    camera("width=3;height=2;bits=16")
    frame, info = tavik_grab.grab()
    values = np.array([[256, 770, 1284], [0, 65535, 1]], dtype=np.uint16)
    for order in (">u2", "<u2"):
        path = tmp_path / ("%s.%s" % (order[0] == ">" and "big" or "little", extension))
        tavik_grab.save(path, values.astype(order), info)
        with Image.open(path) as image:
            assert np.array(image).astype(np.uint16).tolist() == values.tolist(), (order, extension)
    with pytest.raises(ValueError, match=r"frame 1: its array is 4 x 4 \(width x height\) and its FrameInfo says 3 x 2\."):
        tavik_grab.save(tmp_path / ("shape." + extension), np.zeros((4, 4), np.uint16), info)
    with pytest.raises(ValueError, match="its array's elements are 8 bits and its FrameInfo's bits, 16, take 16-bit"):
        tavik_grab.save(tmp_path / ("dtype." + extension), values.astype(np.uint8), info)
    assert not (tmp_path / ("shape." + extension)).exists() and not (tmp_path / ("dtype." + extension)).exists()

    # Without a record: a page of what the array implies.
    plain = tmp_path / ("plain." + extension)
    tavik_grab.save(plain, values[:, :2].copy())
    if extension == "tif":
        with tifffile.TiffFile(plain) as tiff:
            record = page_record(tiff.pages[0])
        assert record == dict({"index": 0, "width": 2, "height": 2, "size": 8, "bits": 16}, **dict.fromkeys(ACQUISITION))
    with Image.open(plain) as image:
        assert np.array(image).astype(np.uint16).tolist() == values[:, :2].tolist()


def _peak_kib(command, settings):
    child = subprocess.Popen(command, env=dict(os.environ, QCAM_SIM=settings), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss


# Failed grabs cost a recording no memory: its peak the same for 100,000 of them as for 5,000, in the
# console and in Python, whether every grab fails (their records wait for a frame's size) or every
# one after the first (each a page); a record kept in memory for each would be ~9 MB more.
@pytest.mark.parametrize("front_end", ["console", "python"])
def test_the_memory_of_a_recording_does_not_grow_with_failed_grabs(tmp_path, front_end):
    def command(frames, path):
        if front_end == "console":
            return [CONSOLE, "--quiet", "--frames", str(frames), "--save", path]
        return [sys.executable, "-c", "import sys, tavik_grab\n"
                "try:\n"
                "    tavik_grab.record(sys.argv[1], frames=int(sys.argv[2]))\n"
                "except tavik_grab.SaveError:\n"
                "    pass\n", path, str(frames)]

    for first_works in (False, True):
        peaks = []
        for frames in (5000, 100000):
            path = str(tmp_path / ("%d.tif" % frames))
            failing = "fail=grab:15:%d:1" % (frames - 1) if first_works else "fail=grab:15"
            peaks.append(_peak_kib(command(frames, path), "width=2;height=2;bits=8;" + failing))
            assert os.path.exists(path) == first_works
            if first_works:
                os.unlink(path)
        assert peaks[1] - peaks[0] < 3 * 1024, (first_works, peaks)
