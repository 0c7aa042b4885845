"""python3 -m tavik_grab --live: the newest frame of an open camera in a matplotlib window, as it comes."""

import time
from typing import Any, NamedTuple, Optional

import numpy

from . import FrameArray, Settings
from ._errors import FrameTimeoutError
from ._records import FrameInfo, StreamState
from ._session import Session
from ._session import open as open_session

# How long one wait for a new frame lasts before the window's events are seen to (a closed window).
_WAIT_SECONDS = 0.1
# The rate shown is the frames delivered over the last second or so, once a fifth of one has passed.
_RATE_SECONDS = 1.0
_FIRST_RATE_SECONDS = 0.2


class LiveSummary(NamedTuple):
    """What a live view showed: its frames, over how long, and the stream's state at its end."""

    shown: int
    seconds: float
    state: StreamState


class LiveView:
    """A matplotlib figure of one frame at a time, upright (the frame's first row at the top), its grey
    scale the frame's full depth, its title the frame rate, the camera's lost frames and the frame's
    minimum and maximum."""

    def __init__(self, pyplot: Any, frame: FrameArray, info: FrameInfo) -> None:
        self.figure, self.axes = pyplot.subplots()
        if self.figure.canvas.manager is not None:
            self.figure.canvas.manager.set_window_title("tavik_grab: camera %d" % info.camera_id)
        brightest = (1 << info.bits) - 1 if 0 < info.bits <= 64 else max(int(frame.max()), 1)
        # origin "upper": row 0 of the array, the camera's first row, at the top of the window.
        self.image = self.axes.imshow(frame, cmap="gray", vmin=0, vmax=brightest, origin="upper",
                                      interpolation="nearest")
        self.axes.set_axis_off()
        self.closed = False
        self.figure.canvas.mpl_connect("close_event", self._note_closed)

    def _note_closed(self, _event: Any) -> None:
        self.closed = True

    def show(self, frame: FrameArray, info: FrameInfo, rate: float, lost: int) -> None:
        """The frame in place of the last one, with its figures in the title."""
        self.image.set_data(frame)
        self.axes.set_title("frame %d: %.1f frames/s, %d lost, minimum %d, maximum %d"
                            % (info.frame_id or info.frame_number, rate, lost, int(numpy.min(frame)),
                               int(numpy.max(frame))), fontsize="small")
        self.figure.canvas.draw_idle()


def _pyplot() -> Any:
    """matplotlib's pyplot, imported only for a live view (Debian: python3-matplotlib)."""
    try:
        import matplotlib.pyplot as pyplot  # type: ignore[import]  # Debian's matplotlib 3.6 has no type information
    except ImportError as error:
        raise RuntimeError("tavik_grab: --live needs matplotlib (Debian: python3-matplotlib): %s" % error) from None
    return pyplot


def _next_frame(session: Session, pyplot: Any, view: Optional[LiveView]) -> Optional[Any]:
    """The newest frame not yet shown, the window's events seen to while it is awaited; None once the
    window is closed."""
    while view is None or not view.closed:
        try:
            return session.latest(timeout=_WAIT_SECONDS, new=True)
        except FrameTimeoutError:
            if not session.state().running:
                raise
            if view is not None:
                pyplot.pause(0.001)
    return None


def run_live(camera: Optional[int] = None, unique_id: Optional[int] = None, settings: Settings = None,
             frames: Optional[int] = None, stream: bool = True) -> LiveSummary:
    """Opens the camera, starts its stream in the background and shows its newest frame as it comes,
    until the window is closed or, with ``frames``, that many frames were shown; the stream stopped and
    the camera closed whatever ends it (Ctrl-C too)."""
    pyplot = _pyplot()
    view: Optional[LiveView] = None
    shown = 0
    with open_session(camera=camera, unique_id=unique_id, settings=settings) as session:
        # Two frames in the ring: the view wants the newest, and a slow window skips the rest.
        session.start(buffers=2, stream=stream)
        started = time.monotonic()
        rate = 0.0
        rate_since, delivered_since = started, 0
        try:
            while frames is None or shown < frames:
                newest = _next_frame(session, pyplot, view)
                if newest is None:
                    break
                frame, info = newest
                state = session.state()
                now = time.monotonic()
                if shown == 0:
                    rate_since, delivered_since = now, state.delivered
                elif now - rate_since >= _FIRST_RATE_SECONDS:
                    rate = (state.delivered - delivered_since) / (now - rate_since)
                    if now - rate_since >= _RATE_SECONDS:
                        rate_since, delivered_since = now, state.delivered
                if view is None:
                    view = LiveView(pyplot, frame, info)
                    pyplot.show(block=False)
                view.show(frame, info, rate, state.lost_by_camera)
                shown += 1
                pyplot.pause(0.001)
        finally:
            final = session.stop()
            if view is not None:
                pyplot.close(view.figure)
    return LiveSummary(shown, time.monotonic() - started, final)
