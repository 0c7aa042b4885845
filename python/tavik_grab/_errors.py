"""The exceptions of tavik_grab: one per step of the grab that can end it, and the camera ones."""


class GrabError(RuntimeError):
    """A grab or a listing that ended without frames.

    ``step`` names where it ended ('load', 'list', 'open', 'settings', 'info' or 'allocation'), and ``status``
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


class SettingsError(GrabError):
    """The driver refused a setting (the message names the feature and says why); the camera was
    closed, and the settings before the refused one stay on the camera."""


class SettingsNotSupportedError(GrabError):
    """Settings were asked of a driver that cannot apply them; no camera was opened."""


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
    "settings": SettingsError,
    "info": InfoError,
    "allocation": AllocationError,
}
