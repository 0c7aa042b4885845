"""The records tavik_grab hands back: a frame's record with how its grab went, a listed camera, the driver."""

from dataclasses import dataclass, fields
from typing import Iterable, Optional, Tuple


@dataclass(frozen=True)
class FrameInfo:
    """One frame's record as the driver left it, the camera it came from and how the grab went.

    ``grab_status`` and ``close_status`` are the driver's status codes of this frame's grab and of
    the close (0 when they worked); after a failed grab the record's other fields hold whatever the
    driver left. ``frame_id``, ``timestamp_ns`` and ``lost_before`` are what the driver's stream says
    of a frame of a series or a recording: the camera's id of the frame (counted on past the width
    where the camera's own ids wrap), when it was taken in nanoseconds, and how many frames the
    camera sent since the one before that no buffer received; all three 0 for a frame of one
    acquisition per frame (one frame, ``stream=False``, a driver without a stream) and for a frame
    the stream never delivered.
    """

    buffer_size: int
    format: int
    width: int
    height: int
    size: int
    bits: int
    frame_number: int
    bayer_pattern: int
    error_code: int
    time_stamp: int
    camera_id: int
    unique_id: int
    grab_status: int
    close_status: int
    frame_id: int = 0
    timestamp_ns: int = 0
    lost_before: int = 0


@dataclass(frozen=True)
class Camera:
    """One camera as the driver lists it; ``is_open`` is True when another program has it open."""

    camera_id: int
    camera_type: int
    unique_id: int
    is_open: bool


@dataclass(frozen=True)
class DriverInfo:
    """The driver library that was loaded: ``path``, its file ('' when the system cannot say), and
    ``name``, the name the driver gives itself ('' when it gives none, as the vendor's does); the
    simulated driver's name contains the word "simulated"."""

    path: str
    name: str


_FRAME_INFO_FIELDS = tuple(field.name for field in fields(FrameInfo))


def frame_info(values: Iterable[object]) -> FrameInfo:
    """The FrameInfo of the fields in their order, made without the dataclass's __init__.

    A frozen dataclass's __init__ sets its 17 fields one by one through object.__setattr__, which
    costs more than a small frame's grab may add to its pixels' own time; filling the instance's
    dictionary at once makes the same object (its fields, equality, repr and hash alike).
    """
    info = object.__new__(FrameInfo)
    info.__dict__.update(zip(_FRAME_INFO_FIELDS, values))
    return info


@dataclass(frozen=True)
class RecordSummary:
    """What ``record`` wrote: ``frames_written`` pages in ``path``, the indices (from 0) of the first
    1000 frames whose grab failed (each a zero page with its status in its description), the close's
    status, ``failed_grab_count``, every failed grab counted, ``lost_frames``, the frames the camera
    sent during a recording on its stream that no buffer received (0 for one acquisition per frame),
    and ``stream_status``, the driver's status that ended the stream before the last frame (no frame
    in time, the camera gone) or of its failed stop, 0 when it ran to its end (the log says which)."""

    path: str
    frames_written: int
    failed_grabs: Tuple[int, ...]
    close_status: int
    failed_grab_count: int
    lost_frames: int = 0
    stream_status: int = 0


@dataclass(frozen=True)
class StreamState:
    """What a session's background stream has done since its start (``Session.state()``, ``stop()``).

    ``delivered`` frames reached the ring; ``lost_by_camera`` counts the frames the camera sent that no
    buffer received, ``dropped_by_ring`` those the full ring dropped for a newer one (``lost`` is both);
    ``failed_frames`` came with a status other than 0; ``in_ring`` wait to be taken, of ``ring_frames``;
    ``newest_sequence`` is the newest frame's place in the stream (from 1). ``streamed`` is False where
    the thread grabs one acquisition per frame. ``stream_status`` is the driver's status that ended the
    stream early (the camera gone) or its stop's failure, 0 otherwise.
    """

    running: bool
    streamed: bool
    delivered: int
    lost_by_camera: int
    dropped_by_ring: int
    failed_frames: int
    in_ring: int
    ring_frames: int
    newest_sequence: int
    stream_status: int

    @property
    def lost(self) -> int:
        """Every frame the camera sent that no one will take: lost on the way or dropped by the ring."""
        return self.lost_by_camera + self.dropped_by_ring


@dataclass(frozen=True)
class Feature:
    """One feature of the open camera as the driver describes it (``Session.features()``): its name
    (the one ``get`` and the settings take), its type ('integer', 'float', 'boolean', 'enumeration',
    'string' or 'command'), whether it can be read and written now (a command: executed), its range
    where the driver gives one (else None) and its unit ('' when the driver cannot say)."""

    name: str
    type: str
    readable: bool
    writable: bool
    minimum: Optional[float]
    maximum: Optional[float]
    unit: str
