"""Times tavik_grab.grab() beside the copy-free ideal for Python, 16-bit frames from 1 to 256 MiB.

The ideal is numpy.zeros of the frame (the zeroed buffer every grab must start from) and the same
simulated driver writing the frame into it (_tavik_ideal_grab.grab_into), with the GIL released as
grab() releases it. Logging stays at its default level. One pass over every size is a warm-up and
is dropped; then REPEATS rounds (ten times as many below 64 MiB), the order of the two calls rotated
every round. Prints medians, page faults per call, the ratio and its target; with --octave FILE
(the Octave benchmark's output) also the plug-in's time for the same frame and Python's against
it. Last, how far the largest frame's grab raised the resident size, and what 2,000 grabs leave
behind once their arrays are freed.

usage: python3 python_benchmark.py [--sizes 1,default,8,64,256] [--repeats 21] [--octave FILE] [--calls 2000]
(PYTHONPATH: the build's python/ and python/testing/; the simulated driver first on the loader's path)
"""

import argparse
import ctypes
import gc
import re
import resource
import statistics
import time

import numpy

import tavik_grab
import _tavik_ideal_grab


def frame_of(size):
    if size == "default":
        return 1392, 1040, "1392 x 1040"
    return 1024, int(size) * 512, "%s MiB" % size


def available_bytes():
    with open("/proc/meminfo") as meminfo:
        return int(re.search(r"MemAvailable:\s*(\d+)", meminfo.read()).group(1)) * 1024


def minor_faults():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def configure(width, height):
    simulator = ctypes.CDLL("libQCamDriver.so")  # the driver the extension loaded
    if simulator.QCamSim_Configure(("width=%d;height=%d;bits=12" % (width, height)).encode()) != 0:
        raise SystemExit("the simulated driver refused the frame size")


def rounds_for(width, height, repeats):
    """A frame under 64 MiB takes at most a millisecond or two: ten times the rounds cost little
    and steady its medians against a busy machine."""
    return repeats * 10 if width * height * 2 < 64 * 2**20 else repeats


def measure(frames, repeats):
    """Medians of the rounds per frame: {name: [(seconds, faults) per call]}."""
    results = {}
    for width, height, name in frames:
        configure(width, height)

        def by_grab():
            return tavik_grab.grab()[0]

        def ideal():
            frame = numpy.zeros((height, width), numpy.uint16)
            _tavik_ideal_grab.grab_into(frame)
            return frame

        calls = [by_grab, ideal]
        times = [[] for _ in calls]
        faults = [[] for _ in calls]
        for round_number in range(rounds_for(width, height, repeats)):
            for turn in range(len(calls)):
                c = (turn + round_number) % len(calls)
                before_faults = minor_faults()
                started = time.perf_counter()
                frame = calls[c]()
                elapsed = time.perf_counter() - started
                faults[c].append(minor_faults() - before_faults)
                times[c].append(elapsed)
                if frame.shape != (height, width):
                    raise SystemExit("%s gave a frame of %s" % (calls[c].__name__, frame.shape))
                del frame  # freed outside the timing
        results[name] = [(statistics.median(times[c]), statistics.median(faults[c])) for c in range(len(calls))]
    return results


def octave_figures(path):
    """The plug-in's milliseconds per frame name, from the Octave benchmark's table."""
    figures = {}
    with open(path) as output:
        for line in output:
            match = re.match(r"(\d+ MiB|\d+ x \d+)\s+([\d.]+)\s", line)
            if match:
                figures[match.group(1)] = float(match.group(2))
    return figures


def peak_of_one_grab(width, height):
    """How far one grab raised the peak resident size over the size before it, and its frame, in MiB.
    A large frame's memory comes fresh from the system and goes back when the array is freed, so
    the rise is what the call held; a small one's is reused from the heap and rises by nothing."""
    configure(width, height)
    tavik_grab.grab()
    gc.collect()
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # the peak resident size starts again from here
    before = status_mib("VmRSS")
    frame = tavik_grab.grab()[0]
    return status_mib("VmHWM") - before, frame.nbytes / 2**20


def status_mib(field):
    with open("/proc/self/status") as lines:
        return int(re.search(field + r":\s*(\d+)", lines.read()).group(1)) / 1024


def growth_over_calls(width, height, calls):
    """The resident size gained over calls grabs, each array freed before the next, in KiB."""
    configure(width, height)
    for _ in range(200):  # the heap and the interpreter's caches settle first
        tavik_grab.grab()
    gc.collect()
    before = status_mib("VmRSS")
    for _ in range(calls):
        frame, info = tavik_grab.grab()
        del frame, info
    gc.collect()
    return (status_mib("VmRSS") - before) * 1024


def target_of(name):
    """The most grab() may take against the ideal: the Python calls weigh more on a small frame."""
    return 1.10 if name in ("1 MiB", "1392 x 1040") else 1.05


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1,default,8,64,256")
    parser.add_argument("--repeats", type=int, default=21)
    parser.add_argument("--octave")
    parser.add_argument("--calls", type=int, default=2000, help="grabs of the memory check")
    arguments = parser.parse_args()

    tavik_grab.list_cameras()  # loads the driver, which configure then sizes
    frames = []
    for size in arguments.sizes.split(","):
        width, height, name = frame_of(size)
        need = 3 * width * height * 2
        if need > available_bytes():
            print("%s: skipped, %d MiB of memory available and %d MiB needed"
                  % (name, available_bytes() // 2**20, need // 2**20))
            continue
        frames.append((width, height, name))
    if not frames:
        raise SystemExit("no size fits in the memory available")

    measure(frames, 1)  # warm-up, dropped (ten rounds below 64 MiB)
    results = measure(frames, arguments.repeats)
    plug_in = octave_figures(arguments.octave) if arguments.octave else {}

    print("%-14s %11s %11s %13s %16s %13s %15s   %s" % (
        "frame", "grab() ms", "ideal ms", "grab()/ideal", "target", "plug-in ms", "grab()/plug-in",
        "page faults per call (grab() / ideal)"))
    for _, _, name in frames:
        (grab_time, grab_faults), (ideal_time, ideal_faults) = results[name]
        ratio = grab_time / ideal_time
        target = target_of(name)
        octave = plug_in.get(name)
        print("%-14s %11.3f %11.3f %13.3f %16s %13s %15s   %d / %d" % (
            name, 1000 * grab_time, 1000 * ideal_time, ratio,
            "<= %.2f %s" % (target, "met" if ratio <= target else "MISSED"),
            "%.3f" % octave if octave else "-", "%.3f" % (1000 * grab_time / octave) if octave else "-",
            grab_faults, ideal_faults))

    width, height, name = frames[-1]
    rise, frame_mib = peak_of_one_grab(width, height)
    print("memory: a grab of %s raised the peak resident size by %.1f MiB; its frame is %.1f MiB"
          % (name, rise, frame_mib))
    width, height, name = frame_of("default")
    print("memory: %d grabs of %s, each array freed, grew the process by %.0f KiB"
          % (arguments.calls, name, growth_over_calls(width, height, arguments.calls)))


if __name__ == "__main__":
    main()
