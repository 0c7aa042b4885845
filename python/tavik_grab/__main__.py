"""python3 -m tavik_grab: grab from a command prompt, print a one-line summary of the frame, and save it."""

import argparse
import logging
import sys
from typing import Optional, Sequence, Tuple

import tavik_grab
from tavik_grab._ends import ENDS
from tavik_grab._errors import END_ERRORS


def _exit_status(end: str) -> int:
    """The exit status of an end, by the core's table of ends: the console tester's for the same end
    (2 for a bad argument, as argparse gives, and for an empty frame, as scripts/grab gives)."""
    status = ENDS[end].exit_status
    if status is None:
        raise LookupError("tavik_grab: the end %r has no exit status" % end)
    return status


def _exit_status_of(error: BaseException) -> int:
    """The exit status of the end whose exception error is (a GrabError of no end of its own: a failure)."""
    for kind in type(error).__mro__:
        for end, end_error in END_ERRORS.items():
            if end_error is kind:
                return _exit_status(end)
    return _exit_status("forked")


# The options of a grab, as the console spells them, with their attributes here. Each is gathered as often
# as it is given, so that the core's rules, the console's, refuse what the console refuses in its words.
_REQUEST_OPTIONS = (("--camera", "camera"), ("--unique-id", "unique_id"), ("--frames", "frames"),
                    ("--set", "settings"), ("--save", "save"), ("--overwrite", "overwrite"), ("--list", "list"),
                    ("--no-stream", "no_stream"), ("--live", "live"))


def _arguments(argv: Optional[Sequence[str]]) -> Tuple[argparse.ArgumentParser, argparse.Namespace]:
    parser = argparse.ArgumentParser(
        prog="python3 -m tavik_grab", allow_abbrev=False,  # as the console: --cam is no --camera
        description="Grab frames through tavik_grab and print 'frame: DTYPE, SHAPE, minimum MIN, "
                    "maximum MAX'. The grab's texts go to standard error.",
        epilog="Exit status: 0 grabbed; 1 the grab failed; 2 no camera, the camera in use or not "
               "listed, an empty frame, or a bad argument; 3 grabbed, but a grab, the stream or the close failed; "
               "5 the frames could not be saved; 130 --live ended by Ctrl-C.")
    parser.add_argument("--camera", action="append", metavar="K", help="the K-th listed camera, counting from 1")
    parser.add_argument("--unique-id", action="append", metavar="U", help="the listed camera whose uniqueId is U")
    parser.add_argument("--frames", action="append", metavar="N",
                        help="grab N frames as one N-by-HEIGHT-by-WIDTH stack (default: one frame, HEIGHT-by-WIDTH)")
    parser.add_argument("--set", action="append", dest="settings", metavar="NAME=VALUE",
                        help="set the camera's feature NAME after the open, once for all frames; repeatable, "
                             "applied in the order given; the settings stay on the camera")
    parser.add_argument("--no-stream", action="append_const", const=None, dest="no_stream",
                        help="one acquisition per frame (the camera started and stopped for each), for a "
                             "time-lapse, instead of the driver's stream of consecutive frames at the camera's rate")
    parser.add_argument("--list", action="append_const", const=None, help="list the cameras only; nothing is opened")
    parser.add_argument("--save", action="append", metavar="FILE",
                        help="keep the frames as the camera gave them, by FILE's extension: .tif or .tiff (a "
                             "series recorded frame by frame, one page each), .png or .pgm (one frame)")
    parser.add_argument("--overwrite", action="append_const", const=None, help="replace FILE when it exists")
    parser.add_argument("--live", action="append_const", const=None,
                        help="show the camera's newest frame in a window as it comes, with its frame rate, lost "
                             "frames, minimum and maximum, until the window is closed (with --frames N: after N "
                             "frames); the camera kept open, its stream in the background (Debian: "
                             "python3-matplotlib)")
    parser.add_argument("--verbose", action="store_true", help="also show the grab's progress")
    parser.add_argument("--version", action="store_true",
                        help="print the version, then the loaded driver's file and name, as tavik_grab --version")
    return parser, parser.parse_args(argv)


def _request(arguments: argparse.Namespace) -> None:
    """The grab options checked as the console checks them, each taken once (--set as often as given)."""
    given = [(name, value) for name, attribute in _REQUEST_OPTIONS for value in getattr(arguments, attribute) or []]
    tavik_grab._check_command_line(given)
    for _, attribute in _REQUEST_OPTIONS:
        values = getattr(arguments, attribute)
        if attribute in ("list", "overwrite", "no_stream", "live"):
            setattr(arguments, attribute, values is not None)
        elif attribute == "settings":
            arguments.settings = " ".join(values) if values else None
        elif values is not None:
            value = values[0]
            setattr(arguments, attribute, value if attribute == "save" else int(value))


def _record(arguments: argparse.Namespace) -> int:
    """A series to a file, frame by frame; the exit status."""
    summary = tavik_grab.record(arguments.save, frames=arguments.frames, camera=arguments.camera,
                                unique_id=arguments.unique_id, overwrite=arguments.overwrite,
                                settings=arguments.settings, stream=not arguments.no_stream)
    print("recorded: %d frames to %s, %d failed grabs" % (summary.frames_written, summary.path,
                                                           summary.failed_grab_count))
    failed = summary.failed_grab_count > 0 or summary.close_status != 0 or summary.stream_status != 0
    return _exit_status("grab_or_close_failed" if failed else "frames")


def _live(arguments: argparse.Namespace) -> int:
    """The live view until its window is closed or its frames were shown; the exit status."""
    from tavik_grab._live import run_live

    try:
        summary = run_live(camera=arguments.camera, unique_id=arguments.unique_id, settings=arguments.settings,
                           frames=arguments.frames, stream=not arguments.no_stream)
    except KeyboardInterrupt:
        print("live: interrupted", file=sys.stderr)
        return _exit_status("interrupted")
    except RuntimeError as error:
        if isinstance(error, tavik_grab.GrabError):
            raise
        print(error, file=sys.stderr)  # no matplotlib: --live is not in this Python
        return _exit_status("bad_argument")
    print("live: %d frames shown in %.1f s, %d lost" % (summary.shown, summary.seconds,
                                                        summary.state.lost_by_camera))
    return _exit_status("frames")


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser, arguments = _arguments(argv)
    logging.basicConfig(level=logging.DEBUG if arguments.verbose else logging.WARNING,
                        format="%(message)s", stream=sys.stderr)
    try:
        if arguments.version:
            print("tavik_grab %s" % tavik_grab.__version__, flush=True)
            driver = tavik_grab.driver_info()
            print("driver: %s" % (driver.path or "(unknown)"))
            print("driver name: %s" % (driver.name or "(none)"))
            return _exit_status("answered")
        _request(arguments)
        if arguments.list:
            cameras = tavik_grab.list_cameras()
            print("cameras: %d" % len(cameras))
            for number, camera in enumerate(cameras, 1):
                print("camera %d: cameraId %d, cameraType %d, uniqueId %d, %s"
                      % (number, camera.camera_id, camera.camera_type, camera.unique_id,
                         "in use" if camera.is_open else "free"))
            return _exit_status("listed")
        if arguments.live:
            return _live(arguments)
        if arguments.save is not None and arguments.frames is not None and arguments.frames > 1:
            return _record(arguments)
        if arguments.save is not None:
            tavik_grab._check_path(arguments.save, 1, arguments.overwrite)
        frame, info = tavik_grab.grab(camera=arguments.camera, unique_id=arguments.unique_id,
                                      frames=arguments.frames, settings=arguments.settings,
                                      stream=not arguments.no_stream)
    except (ValueError, TypeError) as error:
        parser.print_usage(sys.stderr)
        print(error, file=sys.stderr)
        return _exit_status("bad_argument")
    except (FileExistsError, tavik_grab.SaveError, tavik_grab.GrabError) as error:
        print(error, file=sys.stderr)
        return _exit_status_of(error)

    shape = "-by-".join(str(extent) for extent in frame.shape)
    infos = info if isinstance(info, list) else [info]
    failed = any(record.grab_status != 0 or record.close_status != 0 for record in infos)
    if frame.size == 0:
        print("frame: empty, %s, %s" % (frame.dtype, shape))
        return _exit_status("grab_or_close_failed" if failed else "empty_frame")
    print("frame: %s, %s, minimum %d, maximum %d" % (frame.dtype, shape, frame.min(), frame.max()))
    if arguments.save is not None:
        try:
            tavik_grab.save(arguments.save, frame, info, overwrite=arguments.overwrite)
        except (ValueError, OSError) as error:
            print(error, file=sys.stderr)
            return _exit_status("save_failed")
        print("picture: %s" % arguments.save)
    return _exit_status("grab_or_close_failed" if failed else "frames")


if __name__ == "__main__":
    sys.exit(main())
