"""One call of tavik_grab.grab(frames=N) or record(), timed from its start to its return: the stream
benchmark's contender in Python. Prints the call's seconds and the process's CPU seconds over it (every
thread's), the frames returned or written, those whole and the frames the stream says were lost.

usage: python_stream_call.py series N SETTINGS
       python_stream_call.py record N SETTINGS FILE.tif
"""
import sys
import time

import tavik_grab


def main() -> None:
    kind, frames, settings = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    started = time.monotonic()
    cpu_before = time.process_time()
    if kind == "series":
        _, infos = tavik_grab.grab(frames=frames, settings=settings)
        cpu = time.process_time() - cpu_before
        seconds = time.monotonic() - started
        got = len(infos)
        whole = sum(1 for info in infos if info.grab_status == 0 and info.error_code == 0)
        lost = sum(info.lost_before for info in infos)
    else:
        summary = tavik_grab.record(sys.argv[4], frames, settings=settings, overwrite=True)
        cpu = time.process_time() - cpu_before
        seconds = time.monotonic() - started
        got = summary.frames_written
        whole = got - summary.failed_grab_count
        lost = summary.lost_frames
    print(f"seconds: {seconds:.6f}\ncpu: {cpu:.6f}\nframes: {got}\nwhole: {whole}\nlost: {lost}")


if __name__ == "__main__":
    main()
