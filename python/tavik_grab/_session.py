"""A camera kept open: tavik_grab.open() and the Session it gives, its grabs, background stream and features."""

import atexit
import logging
import os
import threading
import weakref
from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple, Union, cast, overload

from . import (
    FrameArray,
    Settings,
    _check_path,
    _checked_request,
    _driver,
    _emit,
    _file_path,
    _raise_for,
    _saving,
    _settings_text,
    logger,
)
from ._errors import GrabError
from ._records import Camera, Feature, FrameInfo, RecordSummary, StreamState, frame_info

# A frame's wait when none is given: long enough for any camera's frame, short enough to notice one gone.
DEFAULT_TIMEOUT = 10.0
_FEATURE_TYPES = {1: "integer", 2: "float", 3: "boolean", 4: "enumeration", 5: "string", 6: "command"}
_FORKED = ("tavik_grab: This camera session was opened by the parent process: a forked child cannot use it; "
           "open the camera in the child.")

_exit_registered = False
_exit_lock = threading.Lock()


# The sessions not yet closed, for the interpreter's exit; forgotten when collected (which closes them).
_open_sessions: "weakref.WeakSet[Session]" = weakref.WeakSet()
# How long the exit waits for a call another thread (a daemon's) still has under way on a session.
_EXIT_WAIT = 1.0


def _close_every_session() -> None:
    """At the interpreter's exit: every session of the process closed, its stream and camera with it.

    Each through its own lock, so that a call a daemon thread still has under way ends first (a wait
    for frames ends at once, told so); a session whose call does not end within _EXIT_WAIT (a long
    grab) is left to the process' end, and then so is every other (the core's close of every
    session would close it under that call).
    """
    if not _driver_loaded():
        return
    _driver().end_session_waits()
    left_busy = False
    for session in list(_open_sessions):
        if not session._close_within(_EXIT_WAIT):
            left_busy = True
    if not left_busy:
        _driver().close_every_session()


def _driver_loaded() -> bool:
    from . import _extension

    return _extension is not None


def _timeout_ms(timeout: Optional[float]) -> int:
    """The extension's milliseconds: -1 waits for good."""
    if timeout is None:
        return -1
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError("tavik_grab: timeout must be a number of seconds or None, not %s" % type(timeout).__name__)
    if not timeout >= 0:
        raise ValueError("tavik_grab: timeout must be 0 or more seconds, or None, not %r" % timeout)
    return min(int(timeout * 1000 + 0.5), 2**31 - 1)


def _stream_timeout_ms(timeout: Optional[float]) -> int:
    """A grab's wait for each frame of its stream; 0 (and None) the sequence's own 20 s."""
    milliseconds = _timeout_ms(timeout)
    return 0 if milliseconds < 0 else max(milliseconds, 1)


def _state(result: Dict[str, Any]) -> StreamState:
    return StreamState(bool(result["running"]), bool(result["streamed"]), result["delivered"],
                       result["lost_by_camera"], result["dropped_by_ring"], result["failed_frames"],
                       result["in_ring"], result["ring_frames"], result["newest_sequence"], result["stream_status"])


class Session:
    """One camera kept open between calls, from ``tavik_grab.open()`` to ``close()``.

    Grabs, series and recordings on it take their frames as ``tavik_grab.grab`` and ``record`` do,
    without listing and opening the camera again. ``start()`` runs a stream in the background into a
    ring of C-heap buffers, from which ``frames(n)`` takes the oldest frames in order and ``latest()``
    copies the newest; a full ring drops its oldest frame, counted in ``state()``. ``get``, ``set``,
    ``features`` and ``trigger`` read, write, list and execute the camera's features. Closed by
    ``close()``, by ``with``, when the object is collected, and at the interpreter's exit. One call at a
    time on a session (other threads wait for theirs); sessions of different cameras run side by side.
    """

    camera: Camera

    def __init__(self, session_id: int, camera: Camera, image_size: int) -> None:
        self._id = session_id
        self.camera = camera
        self._image_size = image_size
        self._pid = os.getpid()
        self._lock = threading.RLock()
        self._closed = False
        self._seen = 0  # the newest sequence latest() has returned

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open"
        return "<tavik_grab.Session %s camera_id=%d unique_id=%d>" % (state, self.camera.camera_id,
                                                                     self.camera.unique_id)

    def __enter__(self) -> "Session":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def __del__(self) -> None:
        # Nothing else holds the object now, so no call of another thread is under way on it.
        try:
            if not self._closed and self._pid == os.getpid():
                self._closed = True
                _driver().close_session(self._id, _emit)
        except Exception:
            pass

    @property
    def closed(self) -> bool:
        """True once the session was closed (by ``close()``, ``with`` or the interpreter's exit), and in
        a forked child, which cannot use its parent's session."""
        if not self._closed and self._pid == os.getpid() and _driver().stream_state(self._id)["end"] == "bad_session":
            self._closed = True
        return self._closed or self._pid != os.getpid()

    def _usable(self) -> int:
        if self._pid != os.getpid():
            raise GrabError(_FORKED, None)
        if self._closed:
            raise _closed_error()
        return self._id

    def _checked(self, result: Dict[str, Any]) -> Dict[str, Any]:
        if result.get("end") == "bad_session":
            self._closed = True
        if result.get("end") is not None:
            _raise_for(result)
        return result

    def close(self) -> None:
        """Stops the background stream (if it runs) and closes the camera; closing again does nothing."""
        if self._pid != os.getpid():
            return  # the parent's camera: not the child's to close
        with self._lock:
            self._close_held()

    def _close_held(self) -> None:
        if self._closed:
            return
        self._closed = True
        _open_sessions.discard(self)
        _driver().close_session(self._id, _emit)

    def _close_within(self, seconds: float) -> bool:
        """Closes once the call under way (if any) has ended, waiting at most seconds; False if it had not."""
        if self._pid != os.getpid():
            return True
        if not self._lock.acquire(timeout=seconds):
            return False
        try:
            self._close_held()
        finally:
            self._lock.release()
        return True

    # Without frames one array and one FrameInfo, with frames a stack and a list, as tavik_grab.grab.
    @overload
    def grab(self, frames: None = None, settings: Settings = None, stream: bool = True,
             timeout: Optional[float] = None) -> Tuple[FrameArray, FrameInfo]: ...
    @overload
    def grab(self, frames: int, settings: Settings = None, stream: bool = True,
             timeout: Optional[float] = None) -> Tuple[FrameArray, List[FrameInfo]]: ...
    def grab(self, frames: Optional[int] = None, settings: Settings = None, stream: bool = True,
             timeout: Optional[float] = None) -> Tuple[FrameArray, Union[FrameInfo, List[FrameInfo]]]:
        """Grabs frames from the open camera, exactly as ``tavik_grab.grab`` does once it has opened
        it: one frame, or with ``frames`` a series from the camera's stream (``stream=False``: one
        acquisition per frame), ``settings`` set first. ``timeout``: how long each frame of the stream
        may take (None: 20 s, as a grab waits); a single frame waits as long as the driver does.
        Raises StreamRunningError while the background stream runs."""
        as_series = frames is not None
        _, _, count = _checked_request(None, None, frames if frames is not None else 1, stream)
        settings_text = None if settings is None else _settings_text(settings)
        milliseconds = _stream_timeout_ms(timeout)
        with self._lock:
            result = _driver().run_grab(-1, None, count, False, logger.isEnabledFor(logging.DEBUG), as_series,
                                        bool(stream), settings_text, _emit, session=self._usable(),
                                        timeout_ms=milliseconds)
        if result["end"] != "frames":
            if result["end"] == "bad_session":
                self._closed = True
            records = result.get("records")
            info: Any = None
            if records is not None:
                info = [frame_info(record) for record in records] if as_series else frame_info(records[0])
            _raise_for(result, info)
        records = result["records"]
        if not as_series:
            return result["frames"], frame_info(records[0])
        return result["frames"], [frame_info(record) for record in records]

    def record(self, path: Union[str, bytes, "os.PathLike[Any]"], frames: int, overwrite: bool = False,
               progress: Optional[Callable[[int], Any]] = None, settings: Settings = None, stream: bool = True,
               timeout: Optional[float] = None) -> RecordSummary:
        """Records a series from the open camera straight into a TIFF file, as ``tavik_grab.record``
        does once it has opened the camera; ``timeout`` as ``grab``'s."""
        path = _file_path(path)
        _, _, frames = _checked_request(None, None, frames, stream)
        settings_text = None if settings is None else _settings_text(settings)
        if progress is not None and not callable(progress):
            raise TypeError("tavik_grab: progress must be callable")
        milliseconds = _stream_timeout_ms(timeout)
        with self._lock:
            session_id = self._usable()
            _check_path(path, frames, overwrite)
            result = _saving().run_record(-1, None, frames, path, bool(overwrite), logger.isEnabledFor(logging.DEBUG),
                                          _emit, progress, settings_text, bool(stream), session=session_id,
                                          timeout_ms=milliseconds)
        if result.get("refused"):
            from ._errors import END_ERRORS

            raise END_ERRORS[result["end"]](result["message"])
        if result["end"] != "frames":
            if result["end"] == "bad_session":
                self._closed = True
            _raise_for(result)
        if result["save_error"] is not None:
            from ._errors import SaveError

            raise SaveError(result["save_error"])
        return RecordSummary(path, result["frames_written"], tuple(result["failed_grabs"]), result["close_status"],
                             result["failed_grab_count"], result["lost_frames"], result["stream_status"])

    def start(self, buffers: int = 16, stream: bool = True) -> None:
        """Starts the background stream: a thread of the extension takes the camera's frames into a ring
        of ``buffers`` frames (1 to 4096) until ``stop()``; ``stream=False`` grabs one acquisition per
        frame instead (a driver without a stream always does). Raises StreamRunningError when it runs
        already, StreamError when the camera's stream cannot start."""
        if isinstance(buffers, bool) or not hasattr(buffers, "__index__"):
            raise TypeError("tavik_grab: buffers must be a whole number, not %s" % type(buffers).__name__)
        count = buffers.__index__()
        if not 1 <= count <= 4096:
            raise ValueError("tavik_grab: buffers must be 1 to 4096, not %d" % count)
        with self._lock:
            self._checked(_driver().start_stream(self._usable(), count, bool(stream)))
            self._seen = 0

    def stop(self) -> StreamState:
        """Stops the background stream, the frames left in the ring discarded: its state at the stop.
        Stopping a session without a stream answers the last stream's state (all zero for none)."""
        with self._lock:
            return _state(self._checked(_driver().stop_stream(self._usable())))

    def state(self) -> StreamState:
        """What the background stream has done since its start: frames delivered, lost, in the ring."""
        with self._lock:
            return _state(self._checked(_driver().stream_state(self._usable())))

    def frames(self, n: int = 1, timeout: Optional[float] = DEFAULT_TIMEOUT) -> Tuple[FrameArray, List[FrameInfo]]:
        """The oldest ``n`` frames of the background stream, in the order they came, taken out of the
        ring: a (n, height, width) stack and a FrameInfo each (``lost_before`` counts the frames the
        ring dropped too). Waits until all ``n`` (at most the ring's size) are there, at most
        ``timeout`` seconds (None: for good), then raises FrameTimeoutError, nothing taken; Ctrl-C
        ends the wait and leaves the ring as it was. Raises NotStreamingError without ``start()``,
        StreamError once the stream's thread ended (the camera gone) with fewer frames left."""
        count = _positive(n, "n")
        milliseconds = _timeout_ms(timeout)
        with self._lock:
            result = self._checked(_driver().take_frames(self._usable(), count, milliseconds))
        return result["frames"], [frame_info(record) for record in result["records"]]

    def latest(self, timeout: Optional[float] = DEFAULT_TIMEOUT, new: bool = False) -> Tuple[FrameArray, FrameInfo]:
        """The newest frame of the background stream, copied and left in the ring, with its FrameInfo.
        Waits at most ``timeout`` seconds for a first frame; with ``new`` for one that this call has
        not returned before (a live view's next picture). Raises as ``frames`` does."""
        milliseconds = _timeout_ms(timeout)
        with self._lock:
            after = self._seen if new else 0
            result = self._checked(_driver().peek_frame(self._usable(), after, milliseconds))
            self._seen = max(self._seen, result["sequence"])
        return result["frame"], frame_info(result["record"])

    def stream(self, timeout: Optional[float] = DEFAULT_TIMEOUT,
               buffers: int = 16) -> Iterator[Tuple[FrameArray, FrameInfo]]:
        """``for frame, info in cam.stream(): ...``: every frame of the background stream in turn, the
        stream started (with ``buffers``) if it does not run, and then stopped when the loop ends
        (a break, an exception, the generator collected). A consumer slower than the camera sees the
        ring's newest frames, each ``lost_before`` counting those it missed. ``timeout`` as ``frames``'s."""
        self._usable()
        started = False
        with self._lock:
            if not self.state().running:
                self.start(buffers)
                started = True
        try:
            while True:
                stack, infos = self.frames(1, timeout)
                yield stack[0], infos[0]
        finally:
            if started and not self._closed and self._pid == os.getpid():
                self.stop()

    def get(self, name: str) -> str:
        """A feature's value as text, in the form the settings take ('5000', 'On', 'true'). Raises
        FeatureError (a name the camera lacks: the message names the nearest) or
        FeatureNotSupportedError for a driver that cannot read features."""
        if not isinstance(name, str):
            raise TypeError("tavik_grab: a feature's name must be a text, not %s" % type(name).__name__)
        with self._lock:
            return cast(str, self._checked(_driver().get_feature(self._usable(), name))["value"])

    def set(self, settings: Settings = None, **features: Any) -> None:
        """Sets features on the open camera, in their order: a dict or a text as ``grab``'s settings, or
        keywords (``cam.set(ExposureTime=5000, Gain=2)``). A refused one raises SettingsError, the
        earlier ones staying set; the camera stays open. Allowed while the background stream runs."""
        if settings is not None and features:
            raise TypeError("tavik_grab: set takes settings or keywords, not both")
        text = _settings_text(features if features else settings)
        with self._lock:
            self._checked(_driver().set_features(self._usable(), text or ""))

    def features(self) -> List[Feature]:
        """The camera's features, as the driver lists them (type, access, range and unit)."""
        with self._lock:
            listed = self._checked(_driver().list_features(self._usable()))["features"]
        return [Feature(name, _FEATURE_TYPES.get(kind, "unknown"), readable, writable, minimum, maximum, unit)
                for name, kind, readable, writable, minimum, maximum, unit in listed]

    def trigger(self, name: str = "TriggerSoftware") -> None:
        """Executes a command feature: by default the software trigger, which sends one frame of a
        camera set to ``TriggerMode=On`` (into the background stream, or the grab waiting for it)."""
        if not isinstance(name, str):
            raise TypeError("tavik_grab: a command's name must be a text, not %s" % type(name).__name__)
        # Not under the session's lock: a trigger is what a grab waiting on another thread waits for.
        self._checked(_driver().execute_feature(self._usable(), name))


def _closed_error() -> GrabError:
    from ._ends import ENDS
    from ._errors import END_ERRORS

    return cast(GrabError, END_ERRORS["bad_session"](ENDS["bad_session"].text or "", None))


def _positive(value: Any, name: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError("tavik_grab: %s must be a whole number, not %s" % (name, type(value).__name__))
    count = int(value.__index__())
    if count < 1:
        raise ValueError("tavik_grab: %s must be 1 or more, not %d" % (name, count))
    return count


def open(camera: Optional[int] = None, unique_id: Optional[int] = None, settings: Settings = None) -> Session:
    """Opens a camera and keeps it open: ``with tavik_grab.open() as cam: frame, info = cam.grab()``.

    The camera is chosen as ``grab`` chooses it (``camera`` counting from 1, or ``unique_id``), its
    ``settings`` applied once; raises as ``grab`` does for those steps (CameraInUseError for a camera
    open in another session). The session holds the camera until ``close()``.
    """
    global _exit_registered
    position, unique_id, _ = _checked_request(camera, unique_id, 1)
    settings_text = None if settings is None else _settings_text(settings)
    result = _driver().open_session(position, unique_id, settings_text, logger.isEnabledFor(logging.DEBUG), _emit)
    if result["end"] != "opened":
        _raise_for(result)
    with _exit_lock:
        if not _exit_registered:
            atexit.register(_close_every_session)
            _exit_registered = True
    camera_id, camera_type, listed_id, is_open = result["camera"]
    session = Session(result["id"], Camera(camera_id, camera_type, listed_id, bool(is_open)), result["image_size"])
    _open_sessions.add(session)
    return session
