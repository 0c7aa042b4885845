# Frames of the fake camera's stream at 50 a second through Python and the console's recording: 100
# consecutive frames, each where it belongs (the camera's pattern of its own id), none lost.
#   stream_at_the_cameras_rate.py series                      tavik_grab.grab(frames=100)
#   stream_at_the_cameras_rate.py recording TAVIK_GRAB DIR    tavik_grab --frames 100 --save DIR/x.tif, read by tifffile
# Run against a camera started afresh, and put back after, since the rate stays on the camera.
import json
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import numpy

FRAMES = 100
RATE = "AcquisitionFrameRate=50"
CAMERA = "interfaces=none;address=127.0.0.1;pixelformat=Mono8"
OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"

failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAILED: {what}")


def pattern_of(frame_number):
    """The fake camera's Mono8 frame: pixel (x, y) = (x + y + its 16-bit frame id) mod 255, rows of y."""
    y, x = numpy.mgrid[0:512, 0:512]
    return ((x + y + frame_number) % 255).astype(numpy.uint8)


def check_frames(stack, records, where):
    """records: (frame_id, lost_before, grab_status, frame_number) a frame, in the frames' order."""
    expect(stack.shape == (FRAMES, 512, 512), f"{where}: shape {stack.shape}")
    expect(len(records) == FRAMES, f"{where}: {len(records)} records")
    first = records[0][0] if records else 0
    expect(first > 0, f"{where}: first frame id {first}")
    for k, (frame_id, lost_before, grab_status, frame_number) in enumerate(records):
        expect(frame_id == first + k, f"{where}: frame {k} has id {frame_id}, not {first + k}")
        expect(lost_before == 0, f"{where}: frame {k} says {lost_before} lost before it")
        expect(grab_status == 0, f"{where}: frame {k} has grab status {grab_status}")
        if k < len(stack):
            expect(numpy.array_equal(stack[k], pattern_of(frame_number)),
                   f"{where}: frame {k} is not the camera's frame {frame_number}")
    if records:
        print(f"{where}: {len(records)} frames, ids {records[0][0]} to {records[-1][0]}")


def series():
    import tavik_grab

    os.environ["QCAM_GENICAM"] = CAMERA
    started = time.monotonic()
    stack, infos = tavik_grab.grab(frames=FRAMES, settings=RATE)
    print(f"grab(frames={FRAMES}) at 50 a second: {time.monotonic() - started:.2f} s")
    check_frames(stack, [(i.frame_id, i.lost_before, i.grab_status, i.frame_number) for i in infos],
                 "grab(frames=100)")


def recording(tavik_grab_program, folder):
    import tifffile

    path = os.path.join(folder, "stream_at_the_cameras_rate.tif")
    environment = dict(os.environ, QCAM_GENICAM=CAMERA)
    started = time.monotonic()
    run = subprocess.run([tavik_grab_program, "--quiet", "--frames", str(FRAMES), "--set", RATE, "--save", path,
                          "--overwrite"], env=environment, capture_output=True, text=True, timeout=120)
    print(f"tavik_grab --frames {FRAMES} --save at 50 a second: {time.monotonic() - started:.2f} s")
    expect(run.returncode == 0, f"the console exited {run.returncode}: {run.stderr}{run.stdout[-2000:]}")
    expect(" lost during the " not in run.stdout, "the console said frames were lost")
    # The descriptions before the series is read, which makes the later pages frames without their own.
    with tifffile.TiffFile(path) as tiff:
        expect(len(tiff.pages) == FRAMES, f"{len(tiff.pages)} pages")
        descriptions = [page.description for page in tiff.pages]
    with tifffile.TiffFile(path) as tiff:
        stack = tiff.asarray()
    # The first page's record is inside its OME-XML, every other page's its description.
    first = ElementTree.fromstring(descriptions[0]).find(f".//{OME}CommentAnnotation/{OME}Value").text
    texts = [first] + descriptions[1:]
    pages = [json.loads(text) for text in texts]
    expect([page["index"] for page in pages] == list(range(len(pages))), "the pages' indices")
    check_frames(stack, [(p["frameId"], p["lostBefore"], p["grabStatus"], p["frameNumber"]) for p in pages],
                 "the recording's pages")
    os.remove(path)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "series":
        series()
    elif len(sys.argv) == 4 and sys.argv[1] == "recording":
        recording(sys.argv[2], sys.argv[3])
    else:
        print("usage: stream_at_the_cameras_rate.py series | recording TAVIK_GRAB DIR")
        return 2
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
