"""What mypy infers for grab's forms, checked by check_types.py with the package and never run: one
frame and its FrameInfo without frames, a stack and a list with frames (by name or in its place)."""

from typing import List, Optional, Tuple, Union, assert_type

import tavik_grab
from tavik_grab import FrameArray, FrameInfo

One = Tuple[FrameArray, FrameInfo]
Series = Tuple[FrameArray, List[FrameInfo]]


def grab_forms(count: int, maybe_count: Optional[int]) -> None:
    assert_type(tavik_grab.grab(), One)
    assert_type(tavik_grab.grab(camera=2, settings={"Gain": 2}), One)
    assert_type(tavik_grab.grab(frames=count), Series)
    assert_type(tavik_grab.grab(1, None, count, "Gain=2"), Series)
    # A count that may be None may give either.
    assert_type(tavik_grab.grab(frames=maybe_count), Union[One, Series])
    tavik_grab.grab(frames="3")  # type: ignore[call-overload]


def session_forms(count: int) -> None:
    with tavik_grab.open(camera=1) as cam:
        assert_type(cam, tavik_grab.Session)
        assert_type(cam.grab(), One)
        assert_type(cam.grab(frames=count), Series)
        assert_type(cam.frames(count), Series)
        assert_type(cam.latest(new=True), One)
        for frame, info in cam.stream():
            assert_type(info, FrameInfo)
        assert_type(cam.stop(), tavik_grab.StreamState)
        assert_type(cam.get("Gain"), str)
        cam.set(Gain=2)
        cam.set({"Gain": 2})
