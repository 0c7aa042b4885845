"""tavik_grab: grab frames from a camera of the QCamDriver library into NumPy arrays.

``frame, info = tavik_grab.grab()`` lists the cameras, opens the first, grabs one frame, closes
the camera and returns the frame as a (height, width) array of the unsigned type of its depth,
with its record. ``tavik_grab.save(path, frame, info)`` keeps it as the camera gave it (TIFF, PNG
or PGM by the extension), ``tavik_grab.record(path, frames=N)`` writes a series to a TIFF file
frame by frame as it is grabbed, and ``tavik_grab.list_cameras()`` lists the cameras and opens none. Every text of the
grab goes to the logger ``tavik_grab`` (progress at DEBUG, the driver's failures at WARNING);
a grab that cannot give frames raises a ``GrabError``. ``tavik_grab.driver_info()`` says which
driver library was loaded, and ``tavik_grab.__version__`` is the package's version.
``with tavik_grab.open() as cam:`` keeps a camera open for many grabs, a stream in the background
(``cam.start()``, ``cam.latest()``, ``cam.frames(n)``) and its features (``cam.get``, ``cam.set``).
"""

import logging
import math
import numbers
import operator
import os
import sys
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union, cast, overload

# The frames are NumPy arrays, and the extension needs NumPy loaded: without it, say so at the import
# rather than at the first grab. A Python on the PATH before Debian's often lacks it.
try:
    import numpy
except ImportError as error:
    raise ImportError("tavik_grab needs NumPy, which %s does not have (Debian's /usr/bin/python3 has it "
                      "with python3-numpy)" % sys.executable) from error
from numpy.typing import NDArray

from ._errors import (
    AllocationError,
    CameraInUseError,
    FeatureError,
    FeatureNotSupportedError,
    FrameTimeoutError,
    GrabError,
    InfoError,
    ListError,
    LoadError,
    NoCameraError,
    NoSuchCameraError,
    NotStreamingError,
    OpenError,
    SessionClosedError,
    SettingsError,
    SettingsNotSupportedError,
    SaveError,
    StreamError,
    StreamRunningError,
    END_ERRORS,
)
from ._ends import ENDS
from ._records import Camera, DriverInfo, Feature, FrameInfo, RecordSummary, StreamState, frame_info
from ._version import __version__ as __version__

# The frames grab returns: unsigned integers of the frame's depth, (height, width) for one frame and
# (frames, height, width) for a series.
FrameArray = NDArray[numpy.unsignedinteger[Any]]
# What grab returns: one frame and its record, or a series and one record per frame.
Frames = Tuple[FrameArray, Union[FrameInfo, List[FrameInfo]]]
# The settings grab takes: NAME=VALUE pairs as a dict in its order, or as one text.
Settings = Union[None, str, Dict[str, Any]]

__all__ = [
    "grab",
    "list_cameras",
    "save",
    "record",
    "driver_info",
    "FrameInfo",
    "RecordSummary",
    "SaveError",
    "Camera",
    "DriverInfo",
    "GrabError",
    "LoadError",
    "ListError",
    "OpenError",
    "InfoError",
    "SettingsError",
    "SettingsNotSupportedError",
    "AllocationError",
    "NoCameraError",
    "CameraInUseError",
    "NoSuchCameraError",
    "open",
    "Session",
    "StreamState",
    "Feature",
    "SessionClosedError",
    "StreamRunningError",
    "NotStreamingError",
    "StreamError",
    "FrameTimeoutError",
    "FeatureError",
    "FeatureNotSupportedError",
]

logger = logging.getLogger("tavik_grab")

# The driver keeps one state for the whole process: the extension runs one grab or listing at a
# time, behind its own lock, taken with the GIL released, so that the others wait without holding it.
_extension: Any = None

def _driver() -> Any:
    """The extension module, which brings the driver library with it; loaded at the first use."""
    global _extension
    if _extension is None:
        try:
            from . import _tavik_grab  # type: ignore[attr-defined]  # a compiled module, not typed
        except ImportError as error:
            raise LoadError(
                "tavik_grab: Failed to load camera driver: %s" % error, "load"
            ) from error
        _extension = _tavik_grab
    return _extension


def _whole_number(value: Any, name: str) -> int:
    # A truth value is no count, NumPy's (numpy.bool_, which has __index__ in older releases) as little as Python's.
    if isinstance(value, (bool, numpy.bool_)) or not hasattr(value, "__index__"):
        raise TypeError("tavik_grab: %s must be a whole number, not %s" % (name, type(value).__name__))
    return operator.index(value)


def _checked_request(camera: Optional[int], unique_id: Optional[int],
                     frames: int, stream: bool = True) -> Tuple[int, Optional[int], int]:
    """The request as the extension takes it; raises before the driver is loaded."""
    if camera is None and unique_id is None and frames.__class__ is int and frames == 1 and stream is True:
        return -1, None, frames  # the usual call, checked without the general path's conversions
    if camera is not None:
        camera = _whole_number(camera, "camera")
    if unique_id is not None:
        unique_id = _whole_number(unique_id, "unique_id")
    frames = _whole_number(frames, "frames")
    # The ranges and the rules between the options are the core's, as in the other front ends.
    refusal = _driver().request_refusal({"camera": camera, "unique_id": unique_id, "frames": frames,
                                         "stream": stream})
    if refusal is not None:
        raise ValueError("tavik_grab: " + refusal)
    return (-1 if camera is None else camera - 1), unique_id, frames


def _check_command_line(options: List[Tuple[str, Optional[str]]]) -> None:
    """Raises ValueError for a command line of python3 -m tavik_grab that the console would refuse:
    options are (name, text) pairs in their order, as the console spells them, None for a flag."""
    refusal = _driver().command_line_refusal(options)
    if refusal is not None:
        raise ValueError("tavik_grab: " + refusal)


def _setting_pair(name: Any, value: Any) -> str:
    """NAME=VALUE as the driver reads it; raises before anything is loaded."""
    if not isinstance(name, str):
        raise TypeError("tavik_grab: a setting's name must be a text, not %s" % type(name).__name__)
    if isinstance(value, str):
        text = value
    elif isinstance(value, bool) or type(value).__name__ == "bool_":
        text = "1" if value else "0"
    elif hasattr(value, "__index__"):
        text = str(operator.index(value))  # a whole number exactly, however large
    elif isinstance(value, numbers.Real):
        number = float(value)
        if not math.isfinite(number):
            raise ValueError("tavik_grab: setting %r must be a finite number, not %r" % (name, number))
        # A whole number in its digits, any other in the fewest digits that read back the same double.
        text = str(int(number)) if number.is_integer() and abs(number) < 2**63 else repr(number)
    else:
        raise TypeError("tavik_grab: setting %r must be a real number or a text, not %s" % (name, type(value).__name__))
    # The forms' rules are the core's, as in the other front ends.
    refusal = _driver().setting_refusal(name, text)
    if refusal is not None:
        raise ValueError("tavik_grab: " + refusal)
    return "%s=%s" % (name, text)


def _settings_text(settings: Any) -> Optional[str]:
    """The settings as one text of NAME=VALUE pairs in their order, or None for none."""
    if settings is None:
        return None
    if isinstance(settings, str):
        refusal = _driver().settings_text_refusal(settings)
        if refusal is not None:
            raise ValueError("tavik_grab: " + refusal)
        return settings if settings.strip(" ") else None
    if not hasattr(settings, "items"):
        raise TypeError("tavik_grab: settings must be a dict of names and values or a text 'NAME=VALUE ...', not %s"
                        % type(settings).__name__)
    text = " ".join(_setting_pair(name, value) for name, value in settings.items())
    refusal = _driver().settings_text_refusal(text)  # the whole text's length
    if refusal is not None:
        raise ValueError("tavik_grab: " + refusal)
    return text or None


def _emit(level: int, text: str) -> None:
    logger.log(level, text)


def _run(position: int, unique_id: Optional[int], frames: int, list_only: bool,
         as_series: bool = False, settings: Optional[str] = None, stream: bool = True) -> Dict[str, Any]:
    return cast(Dict[str, Any], _driver().run_grab(position, unique_id, frames, list_only,
                                                   logger.isEnabledFor(logging.DEBUG), as_series, bool(stream),
                                                   settings, _emit))


def _raise_for(result: Dict[str, Any], info: Any = None) -> None:
    """Raises the exception of a run that gave no frames; the camera is closed by then.

    The run's end is named as in the core's table of ends, which gives its exception, the exception's
    step and, where the run has no message of its own (no camera, the camera in use), its text. An
    end the table does not name (a failure of no step) is a plain GrabError.
    """
    end = ENDS.get(result["end"])
    if end is not None and end.exception is None:
        return  # frames or a list: nothing to raise
    error = END_ERRORS.get(result["end"], GrabError)
    message = result.get("message") or (end.text if end is not None else None) or ""
    raise error(message, end.step if end is not None else None, result.get("status"), info)


# Without frames one array and one FrameInfo, with frames (by name or in its place) a stack and a list.
@overload
def grab(camera: Optional[int] = None, unique_id: Optional[int] = None, frames: None = None,
         settings: Settings = None, stream: bool = True) -> Tuple[FrameArray, FrameInfo]: ...
@overload
def grab(camera: Optional[int], unique_id: Optional[int], frames: int,
         settings: Settings = None, stream: bool = True) -> Tuple[FrameArray, List[FrameInfo]]: ...
@overload
def grab(camera: Optional[int] = None, unique_id: Optional[int] = None, *, frames: int,
         settings: Settings = None, stream: bool = True) -> Tuple[FrameArray, List[FrameInfo]]: ...
def grab(camera: Optional[int] = None, unique_id: Optional[int] = None, frames: Optional[int] = None,
         settings: Settings = None, stream: bool = True) -> Frames:
    """Grabs frames from one camera, opened once and closed once.

    camera: the camera's place in the driver's list, counting from 1 (default: the first listed);
    unique_id: the listed camera with this uniqueId instead; frames: how many frames, 1 or more;
    settings: the camera's features to set after the open and before its image size is read, once
    for all frames: a dict ({'ExposureTime': 5000, 'Gain': 2}, applied in its order) or a text
    ('ExposureTime=5000 Gain=2'), by the camera's own feature names. Names pass as given; whole
    numbers are written in their digits, other numbers with the digits that read back the same
    double. The settings stay on the
    camera after the call. A refused setting raises SettingsError (the camera closed); a driver that
    cannot apply settings raises SettingsNotSupportedError before any camera is opened.

    Where the driver has a stream, a series is the camera's consecutive frames at its own rate, the
    camera started once, each frame taken straight into its place in the stack; each FrameInfo then
    holds the stream's frame_id, timestamp_ns and lost_before, and frames the camera sent that no
    buffer received are logged once as a warning ("tavik_grab: N frames were lost during the
    series."). A stream that ends early (no frame for 20 s, the camera gone) keeps the stack's
    frames: those it never delivered read zero, with the status that ended it. stream=False asks one
    acquisition per frame instead (the camera started and stopped for each), for a time-lapse.

    Returns (frame, info): without frames, one (height, width) array and a FrameInfo; with frames
    given, a (frames, height, width) stack and a list of FrameInfo, one per frame, for every number
    of frames, 1 included. The dtype is uint8, uint16, uint32 or uint64 by the bit depth. A failed
    grab or close raises nothing: its status is in the FrameInfo, its frame reads zero and a warning
    is logged. Raises ValueError or TypeError for a bad argument, before the driver is loaded, and a
    GrabError when no frame can be had (an AllocationError with the records as .info when no memory
    holds the frames' array).
    """
    as_series = frames is not None
    position, unique_id, frames = _checked_request(camera, unique_id, frames if frames is not None else 1, stream)
    settings_text = None if settings is None else _settings_text(settings)
    result = _run(position, unique_id, frames, False, as_series, settings_text, stream)
    if result["end"] != "frames":
        records = result.get("records")
        info = None
        if records is not None:
            info = [frame_info(record) for record in records] if as_series else frame_info(records[0])
        _raise_for(result, info)
    records = result["records"]
    if not as_series:
        return result["frames"], frame_info(records[0])
    return result["frames"], [frame_info(record) for record in records]


def list_cameras() -> List[Camera]:
    """The cameras the driver lists, as Camera records; no camera is opened."""
    result = _run(-1, None, 1, True)
    _raise_for(result)
    return [Camera(camera_id, camera_type, unique_id, bool(is_open))
            for camera_id, camera_type, unique_id, is_open in result["cameras"]]


def driver_info() -> DriverInfo:
    """The driver library that was loaded, as a DriverInfo: its file and the name it gives itself.

    Loads the driver as a grab does (the library the system's loader finds, LD_LIBRARY_PATH first),
    and opens no camera; raises LoadError when it cannot be loaded.
    """
    result = _driver().driver_info(_emit)
    if result["status"] is None:  # forked while another thread was grabbing
        raise GrabError(result["message"], None)
    if result["status"] != 0:
        raise LoadError(result["message"], "load", result["status"])
    return DriverInfo(result["path"], result["name"])


def _saving() -> Any:
    """The extension, when it was built with the frame-file library (Linux, libtiff and libpng)."""
    extension = _driver()
    if not hasattr(extension, "save_frames"):
        raise SaveError("tavik_grab: saving is not in this build (it is built where libtiff and libpng are found)")
    return extension


def _check_path(path: str, frames: int, overwrite: bool) -> None:
    """Raises, before any camera is opened, what the file's name or place refuses."""
    refused = _saving().check_save(path, frames, bool(overwrite))
    if refused is None:
        return
    end, message = refused  # the end's name: bad_argument, file_exists or save_failed
    raise END_ERRORS[end](message)


def _file_path(path: Union[str, bytes, "os.PathLike[Any]"]) -> str:
    path = os.fspath(path)
    if isinstance(path, bytes):
        path = os.fsdecode(path)
    if not isinstance(path, str) or not path:
        raise TypeError("tavik_grab: path must be a file name")
    return path


def save(path: Union[str, bytes, "os.PathLike[Any]"],
         frame_or_frames: Union[NDArray[Any], Sequence[NDArray[Any]]],
         info_or_infos: Union[None, FrameInfo, Sequence[Optional[FrameInfo]]] = None,
         overwrite: bool = False) -> None:
    """Writes frames as the camera gave them, by the file's extension.

    ``.tif``/``.tiff``: one page a frame, 8, 16 or 32 bits a sample unsigned (BigTIFF where the file
    may pass 4 GiB), an OME-TIFF time series, each page's FrameInfo kept as JSON; ``.png`` and
    ``.pgm``: one frame of 8 or 16 bits. Takes what ``grab`` returns: a (height, width) array and
    its FrameInfo, or a (frames, height, width) array (or a list of 2-D arrays) and a list of
    FrameInfo; without infos (or with None for a frame), a page holds what its array implies. Arrays
    of either byte order are written as their values. The file is written as its own
    PATH.<unique>.part and put in place when complete. Raises ValueError (an unknown extension, a
    series into PNG or PGM, arrays and infos that do not match in number, or an array whose shape or
    dtype its FrameInfo contradicts, a FrameInfo field its record cannot hold), FileExistsError (the
    file exists and ``overwrite`` is false) or SaveError (the file cannot be written).
    """
    path = _file_path(path)
    if isinstance(frame_or_frames, numpy.ndarray) and frame_or_frames.ndim == 2:
        frames: List[Any] = [frame_or_frames]
    else:
        frames = list(frame_or_frames)
    infos: List[Any]
    if info_or_infos is None:
        infos = [None] * len(frames)
    elif isinstance(info_or_infos, FrameInfo):
        infos = [info_or_infos]
    else:
        infos = list(info_or_infos)
    if len(frames) != len(infos) or not frames:
        raise ValueError("tavik_grab: save takes one FrameInfo per frame, at least one frame; %d frames, %d infos"
                         % (len(frames), len(infos)))
    for info in infos:
        if info is not None and not isinstance(info, FrameInfo):
            raise TypeError("tavik_grab: save takes the FrameInfo that grab returned, not %s" % type(info).__name__)
    arrays = []
    for frame in frames:
        array = numpy.ascontiguousarray(frame)
        if array.ndim != 2 or array.dtype.kind != "u":
            raise ValueError("tavik_grab: a frame to save is a 2-D array of unsigned integers, not %s %s"
                             % (array.dtype, array.shape))
        if not array.dtype.isnative:
            array = array.astype(array.dtype.newbyteorder("="))  # the values, in this machine's order
        arrays.append(array)
    _check_path(path, len(arrays), overwrite)
    failure = _saving().save_frames(path, arrays, infos, bool(overwrite))
    if failure is not None:
        end, message = failure  # the end's name: bad_argument, file_exists or save_failed
        raise END_ERRORS[end](message)


def record(path: Union[str, bytes, "os.PathLike[Any]"], frames: int, camera: Optional[int] = None,
           unique_id: Optional[int] = None, overwrite: bool = False,
           progress: Optional[Callable[[int], Any]] = None,
           settings: Union[None, str, Dict[str, Any]] = None, stream: bool = True) -> RecordSummary:
    """Grabs a series straight into a TIFF file, each frame written as it is grabbed.

    The camera is opened once and no list of records is kept. Where the driver has a stream, the
    frames are the camera's consecutive frames at its own rate, taken through a ring of 8 buffers
    while a thread of the extension's own writes the pages, so the memory is that of the ring
    whatever ``frames`` is; a writer (or a ``progress``) slower than the camera loses frames, which
    each page's lost_before and the summary's lost_frames count. ``stream=False`` (or a driver
    without a stream) grabs one acquisition per frame into one buffer zeroed again before each grab:
    the memory of a frame or two. A frame whose grab failed is written as its zero frame, with its
    status in its page's description. ``progress``, when given, is called between frames, from the
    loop that takes them, with the number of frames recorded so far; an exception from it stops the
    recording as Ctrl-C does: the camera is closed, the file finished with every frame taken until
    then, and the exception raised. A stream that ends early (no frame for 20 s, the camera gone)
    finishes the file with the frames taken and logs why. Returns a RecordSummary. ``settings`` are
    set once, after the open, as ``grab`` sets them. Raises as ``save`` does for the file (before
    anything is opened where it can) and as ``grab`` does for the camera.
    """
    path = _file_path(path)
    position, unique_id, frames = _checked_request(camera, unique_id, frames, stream)
    settings_text = None if settings is None else _settings_text(settings)
    if progress is not None and not callable(progress):
        raise TypeError("tavik_grab: progress must be callable")
    _check_path(path, frames, overwrite)
    result = _saving().run_record(position, unique_id, frames, path, bool(overwrite),
                                  logger.isEnabledFor(logging.DEBUG), _emit, progress, settings_text, bool(stream))
    if result.get("refused"):  # the file, refused before the driver was loaded
        raise END_ERRORS[result["end"]](result["message"])
    if result["end"] != "frames":
        _raise_for(result)
    if result["save_error"] is not None:
        raise SaveError(result["save_error"])
    return RecordSummary(path, result["frames_written"], tuple(result["failed_grabs"]), result["close_status"],
                         result["failed_grab_count"], result["lost_frames"], result["stream_status"])


# The camera kept open, last: its module takes the helpers above from the package.
from ._session import Session as Session, open as open  # noqa: E402
