"""The exceptions of tavik_grab: one per step of the grab that can end it, and the camera ones."""

import builtins
from typing import Any, Dict, Optional, Tuple, Type

from ._ends import ENDS, End


class GrabError(RuntimeError):
    """A grab or a listing that ended without frames.

    ``step`` names where it ended ('load', 'list', 'open', 'settings', 'info' or 'allocation'; None for a
    process forked during a grab), and ``status`` is the driver's status code there, or None where
    the driver gave none. ``info`` is what the grab would have returned beside the frames when they
    were grabbed but could not be given (an AllocationError after the close), else None.
    """

    step: Optional[str]
    status: Optional[int]
    info: Any

    def __init__(self, message: str, step: Optional[str], status: Optional[int] = None, info: Any = None) -> None:
        super().__init__(message)
        self.step = step
        self.status = status
        self.info = info

    def __reduce__(self) -> Tuple[type, Tuple[str, Optional[str], Optional[int], Any]]:
        return (type(self), (str(self), self.step, self.status, self.info))


class LoadError(GrabError):
    """The driver library could not be found or loaded, or QCam_LoadDriver failed."""


class ListError(GrabError):
    """The driver could not list the cameras."""


class OpenError(GrabError):
    """The chosen camera could not be opened."""


class SettingsError(GrabError):
    """The driver refused a setting (the message names the feature and says why); the camera was
    closed, and the settings before the refused one stay on the camera."""


class SettingsNotSupportedError(GrabError):
    """Settings were asked of a driver that cannot apply them; no camera was opened."""


class InfoError(GrabError):
    """The driver did not say the camera's image size."""


class AllocationError(GrabError, MemoryError):
    """No memory for the frames' buffer, or for the array of frames grabbed; the camera was closed.

    In the second case ``info`` holds the frames' FrameInfo, as grab would have returned it.
    """


class NoCameraError(GrabError):
    """The driver lists no camera."""


class CameraInUseError(GrabError):
    """The chosen camera is in use by another program."""


class NoSuchCameraError(GrabError, LookupError):
    """No listed camera has the position or the uniqueId asked for."""


class SessionClosedError(GrabError):
    """The camera session was closed (or the interpreter is closing every one): open another."""


class StreamRunningError(GrabError):
    """The session's background stream runs: a grab, a recording or a second start waits for stop()."""


class NotStreamingError(GrabError):
    """Frames were asked of a session whose background stream was not started."""


class StreamError(GrabError):
    """The session's stream could not start, or its thread ended early (the camera gone); the frames
    it took are still in the ring."""


class FrameTimeoutError(GrabError, builtins.TimeoutError):
    """The frames asked did not come within the call's timeout; none was taken."""


class FeatureError(GrabError):
    """The driver refused to read, list or execute a feature (the message names it and says why,
    with the nearest names for one the camera lacks)."""


class FeatureNotSupportedError(GrabError):
    """The driver has no function to read, list or execute features."""


class SaveError(OSError):
    """Frames could not be written to their file (the path, the disk, or what the format holds).

    Raised by ``save`` and ``record``; a refusal that needs no write (an extension none of .tif,
    .tiff, .png and .pgm, a series into a one-frame format) is a ValueError instead, and an existing
    file without ``overwrite=True`` a FileExistsError, both before any camera is opened.
    """


# The exception of each end that raises one, by the core's table of ends: the package's own class of
# the table's name, or a built-in one (ValueError, FileExistsError). A step that the table gains
# before this module gains its class raises a GrabError of the table's name.
def _end_error(end: End) -> Optional[Type[BaseException]]:
    if end.exception is None:
        return None
    error = globals().get(end.exception) or getattr(builtins, end.exception, None)
    if error is None:
        error = type(end.exception, (GrabError,),
                     {"__doc__": "The grab's %s step failed." % end.step, "__module__": __name__})
        globals()[end.exception] = error
    return error


END_ERRORS: Dict[str, Type[BaseException]] = {
    name: error for name, error in ((name, _end_error(end)) for name, end in ENDS.items()) if error is not None
}
