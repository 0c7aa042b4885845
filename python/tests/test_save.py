"""Frames kept on disk, read back with other programs' readers: tifffile, tiffinfo, PIL."""

import dataclasses
import glob
import json
import logging
import os
import shutil
import signal
import subprocess
import sys
import time
from xml.etree import ElementTree

import numpy as np
import pytest

import tavik_grab
from conftest import CONSOLE, run_python

tifffile = pytest.importorskip("tifffile")
Image = pytest.importorskip("PIL.Image")

RECORD_FIELDS = ["bufferSize", "format", "width", "height", "size", "bits", "frameNumber", "bayerPattern",
                 "errorCode", "timeStamp", "cameraId", "uniqueId", "grabStatus", "closeStatus", "frameId",
                 "timeStampNs", "lostBefore"]
# What a page records of the acquisition beside the frame's record: null in what save() writes.
ACQUISITION = ["wallTime", "driver", "driverFile", "settings"]
OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"


def described(info, index):
    """The description a page of this FrameInfo holds, as save() writes it."""
    values = [getattr(info, name) for name in tavik_grab.FrameInfo.__dataclass_fields__]
    return dict({"index": index}, **dict(zip(RECORD_FIELDS, values)), **dict.fromkeys(ACQUISITION))


def page_record(page):
    """A page's record: the first page's inside the OME-XML of its description, the others' their description."""
    text = page.description
    if page.index == 0 and text.startswith("<?xml"):
        text = ElementTree.fromstring(text).find(".//%sCommentAnnotation/%sValue" % (OME, OME)).text
    return json.loads(text)


def pages(path):
    with tifffile.TiffFile(path) as tiff:
        return tiff.is_bigtiff, [(page.asarray(), page_record(page)) for page in tiff.pages]


def part_files(folder):
    return sorted(glob.glob(os.path.join(str(folder), "*.part")))


def console(settings, *arguments, **popen):
    environment = dict(os.environ, QCAM_SIM=settings)
    return subprocess.run([CONSOLE, "--quiet"] + list(arguments), env=environment, capture_output=True, text=True,
                          timeout=60, **popen)


# A series with its second grab failed, at every depth the simulated camera draws as 8, 16 or 32 bits.
@pytest.mark.parametrize("bits, dtype", [(8, np.uint8), (12, np.uint16), (16, np.uint16), (32, np.uint32)])
def test_a_series_with_a_failed_grab_reads_back_page_by_page(camera, tmp_path, bits, dtype):
    settings = "width=24;height=10;bits=%d;fail=grab:15:1:1" % bits
    camera(settings)
    frames, infos = tavik_grab.grab(frames=4)
    assert frames.dtype == dtype and infos[1].grab_status == 15

    # save(): the arrays and their records as grab gave them.
    saved = tmp_path / "saved.tif"
    tavik_grab.save(saved, frames, infos)
    big, read = pages(saved)
    assert not big and len(read) == 4
    for index, ((pixels, description), frame, info) in enumerate(zip(read, frames, infos)):
        assert pixels.dtype == dtype and (pixels == frame).all()
        assert description == described(info, index)
    assert not read[1][0].any()

    # record() and the console: the same pictures, each page's record as the driver filled it, the
    # failed grab a zero page with its status; the close's status in the last page, null before it.
    camera(settings)
    summary = tavik_grab.record(tmp_path / "recorded.tif", frames=4)
    assert (summary.frames_written, summary.failed_grabs, summary.close_status) == (4, (1,), 0)
    assert (summary.lost_frames, summary.stream_status) == (0, 0)  # one acquisition per frame: none lost
    unstreamed = tavik_grab.record(tmp_path / "unstreamed.tif", frames=4, stream=False)
    assert (unstreamed.frames_written, unstreamed.lost_frames, unstreamed.stream_status) == (4, 0, 0)
    os.remove(tmp_path / "unstreamed.tif")
    completed = console(settings, "--frames", "4", "--save", str(tmp_path / "console.tif"))
    assert completed.returncode == 3, completed.stdout + completed.stderr
    for name in ("recorded.tif", "console.tif"):
        big, read = pages(tmp_path / name)
        assert not big and len(read) == 4, name
        for index, ((pixels, description), frame, info) in enumerate(zip(read, frames, infos)):
            assert pixels.dtype == dtype and (pixels == frame).all(), (name, index)
            expected = described(info, index)
            if index < 3:
                expected["closeStatus"] = None
            # The camera counts on from grab to grab, its stream's clock runs on; the acquisition's.
            for counted in ["frameNumber", "timeStamp", "timeStampNs"] + ACQUISITION:
                del expected[counted], description[counted]
            assert description == expected, (name, index)
        assert not part_files(tmp_path)


def test_a_frame_info_its_record_cannot_hold_is_refused_naming_the_field(camera, tmp_path):
    camera("width=4;height=3")
    frames, infos = tavik_grab.grab(frames=2)
    path = tmp_path / "x.tif"
    for field, value, says in [
            ("width", 2**31, "frame 2: its FrameInfo's width is 2147483648, not a whole number from -2147483648 to 2147483647."),
            ("bayer_pattern", -2**31 - 1, "bayer_pattern is -2147483649"),
            ("buffer_size", -1, "buffer_size is -1, not a whole number from 0 to 4294967295."),
            ("buffer_size", 2**32, "buffer_size is 4294967296"),
            ("bits", 65536, "bits is 65536, not a whole number from 0 to 65535."),
            ("frame_number", -1, "frame_number is -1"),
            ("grab_status", 2**64, "grab_status is 18446744073709551616"),
            ("close_status", 1.0, "close_status is 1.0"),
            ("camera_id", "1", "camera_id is '1'"),
            ("unique_id", None, "unique_id is None"),
            ("frame_id", 2**64, "frame_id is 18446744073709551616, not a whole number from 0 to 18446744073709551615."),
            ("lost_before", -1, "lost_before is -1")]:
        changed = [infos[0], dataclasses.replace(infos[1], **{field: value})]
        with pytest.raises(ValueError) as refused:
            tavik_grab.save(path, frames, changed)
        assert "tavik_grab: Cannot save " in str(refused.value) and says in str(refused.value), field
        assert not os.listdir(tmp_path)
    # Each field's bounds are saved as they are, NumPy's integers as whole numbers.
    edges = dataclasses.replace(infos[0], buffer_size=2**32 - 1, bayer_pattern=-2**31, time_stamp=2**31 - 1,
                                bits=np.uint16(65535), frame_number=0, frame_id=2**64 - 1, timestamp_ns=2**53 + 1,
                                lost_before=np.uint64(2**63))
    tavik_grab.save(path, frames[0], edges)
    description = pages(path)[1][0][1]
    assert (description["bufferSize"], description["bayerPattern"], description["timeStamp"], description["bits"],
            description["frameNumber"]) == (2**32 - 1, -2**31, 2**31 - 1, 65535, 0)
    assert (description["frameId"], description["timeStampNs"], description["lostBefore"]) == (
        2**64 - 1, 2**53 + 1, 2**63)


@pytest.mark.parametrize("bits, extension", [(8, "png"), (12, "png"), (16, "png"), (8, "pgm"), (16, "pgm")])
def test_one_frame_to_png_and_pgm_reads_back_with_pil(camera, tmp_path, bits, extension):
    camera("width=33;height=21;bits=%d" % bits)
    frame, info = tavik_grab.grab()
    path = tmp_path / ("frame." + extension)
    tavik_grab.save(path, frame, info)
    with Image.open(path) as image:
        pixels = np.array(image)
        if extension == "png":
            assert json.loads(image.info["Description"]) == described(info, 0)
    assert pixels.shape == frame.shape and (pixels == frame).all()
    completed = console("width=33;height=21;bits=%d" % bits, "--save", str(tmp_path / ("console." + extension)))
    assert completed.returncode == 0, completed.stdout
    with Image.open(tmp_path / ("console." + extension)) as image:
        assert (np.array(image) == frame).all()


def test_refusals_come_before_the_camera_is_opened(camera, tmp_path):
    camera("width=4;height=3")
    existing = tmp_path / "there.tif"
    existing.write_bytes(b"kept")
    frame, info = tavik_grab.grab()
    frames, infos = tavik_grab.grab(frames=2)
    cases = [
        (lambda: tavik_grab.record(tmp_path / "x.jpg", frames=2), ValueError, "its extension is none of"),
        (lambda: tavik_grab.record(tmp_path / "x.png", frames=2), ValueError, "PNG holds one frame"),
        (lambda: tavik_grab.save(tmp_path / "x.pgm", frames, infos), ValueError, "PGM holds one frame"),
        (lambda: tavik_grab.save(existing, frame, info), FileExistsError, "the file exists"),
        (lambda: tavik_grab.record(existing, frames=2), FileExistsError, "the file exists"),
        (lambda: tavik_grab.save(tmp_path / "no" / "x.tif", frame, info), tavik_grab.SaveError,
         "No such file or directory"),
        # The kind of refusal goes by its value, whatever words the path holds.
        (lambda: tavik_grab.save(tmp_path / "exists" / "x.tif", frame, info), tavik_grab.SaveError,
         "No such file or directory"),
        (lambda: tavik_grab.save(tmp_path / "x32.png", frame.astype(np.uint32)), tavik_grab.SaveError,
         "PNG holds 8 or 16 bits a sample, not 32 bits"),
        # The kind of the refusal is the library's, whatever the path says.
        (lambda: tavik_grab.save(tmp_path / "exists" / "x.tif", frame, info), tavik_grab.SaveError,
         "No such file or directory"),
    ]
    camera("fail=open:29")  # a camera opened would fail: the refusals open none
    for call, error, says in cases:
        with pytest.raises(error, match=says):
            call()
    assert existing.read_bytes() == b"kept"
    assert sorted(os.listdir(tmp_path)) == ["there.tif"]
    tavik_grab.save(existing, frame, info, overwrite=True)
    assert (tifffile.imread(existing) == frame).all()

    # The console: exit status 2 for what the name refuses, 5 for the place, before the driver's load
    # (the malformed setting would be reported at the load).
    for arguments, status, says in [
            (["--save", str(tmp_path / "x.jpg")], 2, "its extension is none of"),
            (["--frames", "2", "--save", str(tmp_path / "x.pgm")], 2, "PGM holds one frame"),
            (["--save", str(existing)], 5, "the file exists"),
            (["--save", str(tmp_path / "no" / "x.tif")], 5, "No such file or directory")]:
        completed = console("width=wide", *arguments)
        assert completed.returncode == status and says in completed.stderr and completed.stdout == "", completed
        assert "QCAM_SIM" not in completed.stderr


def test_a_save_that_fails_after_the_grab_is_exit_status_5_and_the_frame_still_reported(tmp_path):
    folder = tmp_path / "gone"
    folder.mkdir()
    # The folder goes away while the camera grabs (a slow grab gives the time).
    child = subprocess.Popen([CONSOLE, "--quiet", "--save", str(folder / "x.tif")], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True,
                             env=dict(os.environ, QCAM_SIM="width=4;height=3;grabms=1500"))
    time.sleep(0.5)
    shutil.rmtree(folder)
    out, err = child.communicate(timeout=30)
    assert child.returncode == 5, out + err
    assert out.endswith(" origFrame.timeStamp: 50\n\n"), out
    assert err.startswith("tavik_grab: Cannot save to '%s': its temporary file '%s." % (folder / "x.tif", folder / "x.tif"))
    assert err.endswith(".part' cannot be renamed: No such file or directory.\n"), err


# A recording that ends before its first grab ends as a grab does: the status of its end, and no file.
@pytest.mark.parametrize("settings, status", [("fail=load:9", 1), ("fail=open:29", 1), ("cameras=0", 2)])
def test_a_recording_that_ends_before_its_first_frame_has_the_status_of_its_end(tmp_path, settings, status):
    path = tmp_path / "series.tif"
    for command in ([CONSOLE, "--quiet"], [sys.executable, "-m", "tavik_grab"]):
        completed = subprocess.run(command + ["--frames", "3", "--save", str(path)], capture_output=True, text=True,
                                   env=dict(os.environ, QCAM_SIM=settings), timeout=60)
        assert completed.returncode == status, (command, completed)
    assert os.listdir(tmp_path) == []


def test_a_series_that_may_pass_4_gib_is_bigtiff_and_a_callback_exception_stops_it(camera, tmp_path):
    camera("width=1392;height=1040;bits=16")
    path = tmp_path / "big.tif"
    seen = []

    class Enough(Exception):
        pass

    def progress(written):
        seen.append(written)
        if written == 2:
            raise Enough()

    with pytest.raises(Enough):
        # 5.8 GB asked for, on the simulated camera's stream at 20 frames a second (50 ms apart).
        tavik_grab.record(path, frames=2000, progress=progress, settings={"AcquisitionFrameRate": 20})
    assert seen == [1, 2]
    big, read = pages(path)
    assert big and len(read) == 2  # the frame the callback was told of is kept, with the close's status
    assert read[1][1]["closeStatus"] == 0 and read[0][1]["closeStatus"] is None
    # The same time series as a classic TIFF's: its axes and the time between frames.
    with tifffile.TiffFile(path) as tiff:
        assert tiff.series[0].axes == "TYX" and tiff.series[0].shape == (2, 1040, 1392)
        pixels = tifffile.xml2dict(tiff.ome_metadata)["OME"]["Image"]["Pixels"]
        assert (pixels["SizeT"], pixels["TimeIncrement"]) == (2, pytest.approx(0.05))
    info = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True)
    if info.returncode == 127:
        pytest.skip("tiffinfo not installed (Debian: libtiff-tools)")
    assert info.returncode == 0 and info.stdout.count("Image Width: 1392 Image Length: 1040") == 2, info.stderr
    with open(path, "rb") as raw:
        assert raw.read(4) in (b"II+\0", b"MM\0+")


# A recording's texts stay within one frame-count-free block: past it, later frames' texts are let go
# with one warning that counts them, and the close's failure is still logged.
def test_a_long_recording_of_failed_grabs_keeps_bounded_texts_and_the_close_s(camera, tmp_path, caplog):
    frames = 300
    camera("width=4;height=3;bits=8;fail=grab:15:%d:1,close:7" % (frames - 1))  # all grabs but the first fail
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        summary = tavik_grab.record(tmp_path / "failed.tif", frames=frames)
    assert summary.frames_written == frames and summary.failed_grabs == tuple(range(1, frames))
    assert summary.failed_grab_count == frames - 1
    assert summary.close_status == 7
    messages = [record.getMessage() for record in caplog.records]
    untold = [message for message in messages if "later frames were not kept" in message]
    assert len(untold) == 1 and messages[-1] == untold[0]
    told = messages.count("tavik_grab: Failed to grab frame.")
    assert 64 <= told < frames - 1
    assert untold[0] == ("tavik_grab: The texts of %d later frames were not kept; the summary's failed_grab_count "
                         "counts every failed grab." % (frames - 1 - told))
    assert "tavik_grab: Failed to close camera." in messages


# The callback runs while the recording holds the camera and its lock: a grab from it is refused, not
# left waiting for good, and the refusal stops the recording as the callback's exceptions do.
def test_a_grab_from_a_recording_s_callback_is_refused(camera, tmp_path):
    camera("width=4;height=3;bits=8")
    path = tmp_path / "nested.tif"
    calls = []

    def progress(written):
        calls.append(written)
        for nested in (tavik_grab.grab, tavik_grab.list_cameras, tavik_grab.driver_info,
                       lambda: tavik_grab.record(tmp_path / "inner.tif", frames=2)):
            with pytest.raises(RuntimeError, match="progress callback cannot grab"):
                nested()
        tavik_grab.grab()

    with pytest.raises(RuntimeError, match="progress callback cannot grab"):
        tavik_grab.record(path, frames=5, progress=progress)
    assert calls == [1]
    assert len(pages(path)[1]) == 1 and not (tmp_path / "inner.tif").exists()


def test_ctrl_c_stops_a_recording_between_frames_with_every_frame_in_the_file(tmp_path):
    path = tmp_path / "interrupted.tif"
    child = subprocess.Popen(
        [sys.executable, "-c",
         "import sys, tavik_grab\n"
         "print('ready', flush=True)\n"
         "try:\n"
         "    tavik_grab.record(sys.argv[1], frames=100)\n"
         "except KeyboardInterrupt:\n"
         "    print('interrupted', [c.is_open for c in tavik_grab.list_cameras()])\n", str(path)],
        env=dict(os.environ, QCAM_SIM="grabms=100;width=8;height=8"), stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "ready\n"
    time.sleep(0.6)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    assert out == "interrupted [False]\n"
    _, read = pages(path)
    assert 2 <= len(read) < 100
    assert [description["index"] for _, description in read] == list(range(len(read)))

    # The console: exit status 130, the file finished with the frames grabbed until then.
    path = tmp_path / "console.tif"
    child = subprocess.Popen([CONSOLE, "--quiet", "--frames", "100", "--save", str(path)], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ, QCAM_SIM="grabms=100;width=8;height=8"))
    time.sleep(0.6)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    assert child.returncode == 130
    reported = out.count("tavikmex_grab -\n")
    assert out.endswith("tavik_grab: Interrupted after %d frames.\n" % reported)
    _, read = pages(path)
    assert len(read) == reported and 2 <= reported < 100


def test_a_killed_recording_leaves_every_flushed_page_readable_under_its_part_name(tmp_path):
    path = tmp_path / "killed.tif"
    child = subprocess.Popen([CONSOLE, "--quiet", "--frames", "100", "--save", str(path)], stdout=subprocess.DEVNULL,
                             env=dict(os.environ, QCAM_SIM="grabms=100;width=8;height=8"))
    time.sleep(0.8)
    child.kill()
    child.wait(timeout=30)
    assert not path.exists()
    [part] = part_files(tmp_path)
    _, read = pages(part)
    assert len(read) >= 3


def test_the_module_entry_records_a_series(tmp_path):
    path = tmp_path / "series.tif"
    completed = subprocess.run([sys.executable, "-m", "tavik_grab", "--frames", "3", "--save", str(path)],
                               capture_output=True, text=True, env=dict(os.environ, QCAM_SIM="width=5;height=4"),
                               timeout=60)
    assert completed.returncode == 0, completed.stderr
    assert completed.stdout == "recorded: 3 frames to %s, 0 failed grabs\n" % path
    completed = subprocess.run([sys.executable, "-m", "tavik_grab", "--save", str(path)], capture_output=True,
                               text=True, env=dict(os.environ, QCAM_SIM="width=5;height=4"), timeout=60)
    assert completed.returncode == 5 and "the file exists" in completed.stderr
    assert len(pages(path)[1]) == 3


# Settings set once before a recording, by record(), by python3 -m tavik_grab's --set and by the
# console's: the same pages as a series grabbed with them.
def test_settings_reach_a_recording_from_every_front_end(camera, tmp_path):
    settings = "width=16;height=16;bits=8"
    camera(settings)
    plain, _ = tavik_grab.grab(frames=2)
    camera(settings)
    expected, _ = tavik_grab.grab(frames=2, settings={"Gain": 2})
    assert not np.array_equal(expected, plain)
    camera(settings)
    summary = tavik_grab.record(tmp_path / "record.tif", frames=2, settings={"Gain": 2})
    assert summary.frames_written == 2
    environment = dict(os.environ, QCAM_SIM=settings)
    module = subprocess.run([sys.executable, "-m", "tavik_grab", "--set", "Gain=2", "--set", "ExposureTime=10000",
                             "--frames", "2", "--save", str(tmp_path / "module.tif")],
                            capture_output=True, text=True, env=environment, timeout=60)
    assert module.returncode == 0, module.stderr
    completed = console(settings, "--set", "Gain=2", "--frames", "2", "--save", str(tmp_path / "console.tif"))
    assert completed.returncode == 0, completed.stderr
    for name in ("record.tif", "module.tif", "console.tif"):
        _, read = pages(tmp_path / name)
        assert [pixels.tolist() for pixels, _ in read] == expected.tolist(), name
    # One frame: grabbed with the settings, then saved.
    module = subprocess.run([sys.executable, "-m", "tavik_grab", "--set=Gain=2", "--save", str(tmp_path / "one.tif")],
                            capture_output=True, text=True, env=environment, timeout=60)
    assert module.returncode == 0, module.stderr
    assert pages(tmp_path / "one.tif")[1][0][0].tolist() == expected[0].tolist()


def test_a_refused_setting_stops_a_recording_before_any_page(camera, tmp_path):
    camera("width=16;height=16;bits=8")
    path = tmp_path / "refused.tif"
    with pytest.raises(tavik_grab.SettingsError) as raised:
        tavik_grab.record(path, frames=2, settings="Gain=101")
    assert raised.value.step == "settings" and not path.exists()
    with pytest.raises(ValueError, match="settings are separated by spaces"):
        tavik_grab.record(path, frames=2, settings="Gain=2;ExposureTime=5000")


# A recording on the simulated camera's stream at its rate, with a callback slower than the rate: the
# frames no buffer held are lost, each page's lostBefore counts those before it (its id the one before
# plus them plus 1), the summary holds their total and the log says it once.
def test_a_slow_callback_loses_frames_at_the_cameras_rate_every_one_counted(camera, tmp_path, caplog):
    camera("width=16;height=8;bits=8")
    path = tmp_path / "fast.tif"
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        summary = tavik_grab.record(path, frames=30, settings={"AcquisitionFrameRate": 1000},
                                    progress=lambda recorded: time.sleep(0.005))
    assert (summary.frames_written, summary.failed_grabs, summary.stream_status) == (30, (), 0)
    descriptions = [description for _, description in pages(path)[1]]
    assert [d["index"] for d in descriptions] == list(range(30))
    lost = [d["lostBefore"] for d in descriptions]
    assert summary.lost_frames == sum(lost) > 0
    for before, after in zip(descriptions, descriptions[1:]):
        assert after["frameId"] == before["frameId"] + after["lostBefore"] + 1
        # Frames come on the camera's clock: 1 ms apart for each id.
        assert abs(after["timeStampNs"] - before["timeStampNs"] - 1_000_000 * (after["frameId"] - before["frameId"])) < 10_000
    said = [r.getMessage() for r in caplog.records if "lost during" in r.getMessage()]
    assert said == ["tavik_grab: %d frames were lost during the recording." % summary.lost_frames]


# A recording whose stream ends early (the camera gone at the fourth take) finishes its file with the
# frames taken, the last page holding the close; the summary and the module's exit status say so.
def test_a_recording_whose_camera_goes_keeps_every_frame_taken(camera, tmp_path, caplog):
    camera("width=16;height=8;bits=8;fail=take:28:1:3")
    path = tmp_path / "gone.tif"
    with caplog.at_level(logging.WARNING, logger="tavik_grab"):
        summary = tavik_grab.record(path, frames=6)
    assert (summary.frames_written, summary.stream_status, summary.failed_grabs) == (3, 28, ())
    descriptions = [description for _, description in pages(path)[1]]
    assert [d["frameId"] for d in descriptions] == [1, 2, 3]
    assert [d["closeStatus"] for d in descriptions] == [None, None, 0]
    assert "tavik_grab: Failed to take a frame from the stream: it ended after 3 of 6 frames." in caplog.messages
    completed = subprocess.run([sys.executable, "-m", "tavik_grab", "--frames", "6", "--save", str(tmp_path / "m.tif")],
                               capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, QCAM_SIM="width=16;height=8;bits=8;fail=take:28:1:3"))
    assert completed.returncode == 3 and completed.stdout == "recorded: 3 frames to %s, 0 failed grabs\n" % (
        tmp_path / "m.tif"), completed.stderr


# A series at the camera's rate: consecutive ids, time stamps one period apart; stream=False grabs
# one acquisition per frame, without them.
def test_a_series_at_the_cameras_rate_has_consecutive_ids(camera):
    camera("width=16;height=8;bits=8")
    frames, infos = tavik_grab.grab(frames=10, settings={"AcquisitionFrameRate": 200})
    assert [info.frame_id for info in infos] == list(range(1, 11))
    assert all(info.lost_before == 0 and info.grab_status == 0 for info in infos)
    steps = [after.timestamp_ns - before.timestamp_ns for before, after in zip(infos, infos[1:])]
    assert all(abs(step - 5_000_000) < 10_000 for step in steps), steps
