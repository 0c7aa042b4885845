#!/usr/bin/env python3
"""Writes the fuzzer's seed inputs: one or two calls each, in the order the harness and the fuzz driver read their input."""
import os
import struct
import sys

def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)

def status(value):
    # Selector 0 means success; 255 and a word mean that status.
    return b"\x00" if value == 0 else b"\xff" + word(value)

def small(value):
    return b"\x00" + word(value)

def grab(host=0, load=0, cameras=1, in_use=False, list_status=0, open_status=0, image_size=12, info_status=0,
         width=4, height=3, bits=8, claimed_size=None, grab_status=0, close_status=0):
    # The host's byte first: below 224 it has memory to spare, 224 + n runs out after n allocations.
    data = bytes([host]) + status(load) + small(cameras)
    for i in range(min(cameras, 10)):
        data += word(i + 1) + word(12) + word(170000 + i) + (b"\xff" + word(1) if in_use and i == 0 else b"\x00")
    data += status(list_status) + word(0x51) + status(open_status)
    data += word(image_size) + status(info_status)
    data += small(width) + small(height) + small(bits)
    data += b"\x00" if claimed_size is None else b"\xff" + word(claimed_size)
    data += b"\x00" + word(1) + status(grab_status) + status(close_status)
    return data

seeds = {
    "good_8bit": grab(),
    "good_12bit": grab(image_size=24, bits=12),
    "unsupported_depth": grab(bits=65),
    "short_buffer": grab(image_size=36, bits=24),
    "raised_buffer_size": grab(claimed_size=0xFFFFFFFF),
    "negative_width": grab(width=0xFFFFFFFC),
    "info_fails": grab(info_status=1),
    "grab_fails": grab(grab_status=15),
    "close_fails": grab(close_status=13),
    "eleven_cameras": grab(cameras=11),
    "in_use": grab(in_use=True),
    "no_camera": grab(cameras=0),
    "host_out_of_memory": grab(host=224),
    "same_frame_twice": grab() + grab(load=7),
    "other_shape_next": grab() + grab(load=7, width=3, height=4),
    "other_size_next": grab() + grab(load=7, image_size=24, bits=12),
    "pixel_buffer_refused": grab(host=223),
}
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
