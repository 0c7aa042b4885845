"""Two simulated cameras streaming at once in Python: each session counts its own camera's lost frames
and its own ring's drops, never the other's."""

import time

import tavik_grab


def test_each_session_counts_its_own_cameras_lost_frames_and_its_own_rings_drops(camera):
    # Every 4th frame of each camera's stream lost on the way; byte 8 of the first row is the camera's
    # place in the list.
    camera("cameras=2;width=64;height=8;bits=8;drop=every:4")
    with tavik_grab.open(camera=1, settings="AcquisitionFrameRate=80") as fast, \
            tavik_grab.open(camera=2, settings="AcquisitionFrameRate=20") as slow:
        fast.start(buffers=4096)
        slow.start(buffers=4)  # left alone until the end: it drops what it cannot hold
        infos, markers = [], set()
        until = time.monotonic() + 1.0
        while time.monotonic() < until:
            stack, taken = fast.frames(1, timeout=2)
            infos += taken
            markers.add(int(stack[0, 0, 8]))
        slow_stack, slow_infos = slow.frames(4, timeout=2)
        fast_state, slow_state = fast.stop(), slow.stop()
    assert markers == {0} and set(slow_stack[:, 0, 8].tolist()) == {1}
    # The first: its lost frames the gaps in its own ids, a quarter of them, and nothing dropped.
    assert len(infos) >= 50
    lost = sum(info.lost_before for info in infos)
    assert lost == infos[-1].frame_id - len(infos) == infos[-1].frame_id // 4
    assert fast_state.dropped_by_ring == 0 and fast_state.lost_by_camera >= lost
    # The second: its own camera's quarter, apart from its ring's drops, which its frames say too.
    assert slow_state.dropped_by_ring > 5
    sent = slow_state.delivered + slow_state.lost_by_camera
    assert abs(slow_state.lost_by_camera - sent / 4) <= 1
    assert slow_state.lost_by_camera * 2 < fast_state.lost_by_camera
    assert sum(info.lost_before for info in slow_infos) == slow_infos[-1].frame_id - len(slow_infos)
