"""The exceptions of tavik_grab: one per step of the grab that can end it, and the camera ones."""


class GrabError(RuntimeError):
    """A grab or a listing that ended without frames.

    ``step`` names where it ended ('load', 'list', 'open', 'info' or 'allocation'), and ``status``
    is the driver's status code there, or None where the driver gave none.
    """

    def __init__(self, message, step, status=None):
        super().__init__(message)
        self.step = step
        self.status = status

    def __reduce__(self):
        return (type(self), (str(self), self.step, self.status))


class LoadError(GrabError):
    """The driver library could not be found or loaded, or QCam_LoadDriver failed."""


class ListError(GrabError):
    """The driver could not list the cameras."""


class OpenError(GrabError):
    """The chosen camera could not be opened."""


class InfoError(GrabError):
    """The driver did not say the camera's image size."""


class AllocationError(GrabError, MemoryError):
    """No memory for the frames' buffer; the camera was closed."""


class NoCameraError(GrabError):
    """The driver lists no camera."""


class CameraInUseError(GrabError):
    """The chosen camera is in use by another program."""


class NoSuchCameraError(GrabError, LookupError):
    """No listed camera has the position or the uniqueId asked for."""


# The exception for each step at which the sequence can fail.
STEP_ERRORS = {
    "load": LoadError,
    "list": ListError,
    "open": OpenError,
    "info": InfoError,
    "allocation": AllocationError,
}


class SaveError(OSError):
    """Frames could not be written to their file (the path, the disk, or what the format holds).

    Raised by ``save`` and ``record``; a refusal that needs no write (an extension none of .tif,
    .tiff, .png and .pgm, a series into a one-frame format) is a ValueError instead, and an existing
    file without ``overwrite=True`` a FileExistsError, both before any camera is opened.
    """
