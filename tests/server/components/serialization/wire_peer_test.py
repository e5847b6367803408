#!/usr/bin/env python3
"""Independent peer for the wire format: Python's msgpack and lz4 modules read
the frames that WirePeerTool writes and write frames that it reads.

usage: wire_peer_test.py <WirePeerTool> <work dir>
"""
import os
import struct
import subprocess
import sys

import lz4.block
import msgpack

MAGIC = 0xF020
VERSIONS = {"plain": 2_000_000, "compressed": 3_000_000}

# Must match sampleList() in WirePeerTool.cpp.
SAMPLE = [
    (-1, None),
    (0, 352),
    (3, -7),
    (5, 1.0),
    (6, "h\u00e9llo"),
    (7, 0.25),
    (8, b"\x00\x01\x02\xff"),
    (9, [1, -2, 300, -40000]),
    (10, True),
    (11, -5_000_000_000),
    (131072, {"Name": "x", "Values": [1.0, 2.5], "Flag": True, "Nested": {"A": -1}}),
    (131073, "abc" * 5000),
]
CLOSE = [(0, 8)]


def header(number):
    return b"\x02" + struct.pack("<i", number)


def pack(value):
    return msgpack.packb(value, use_bin_type=True)


def list_bytes(entries, kind, size_lie=0):
    out = header(MAGIC) + header(VERSIONS[kind])
    for key, value in sorted(entries, key=lambda e: e[0]):
        out += pack(key)
        plain = pack(value)
        if kind == "plain":
            out += plain
        else:
            block = lz4.block.compress(plain, store_size=False)
            out += pack({"CompressedBuffer": block, "DecompressedSize": len(plain) + size_lie})
    return out


def frame(body):
    return header(len(body) + 5) + body


def split_frames(data):
    frames = []
    pos = 0
    while pos < len(data):
        assert data[pos] == 2, "frame header byte"
        (length,) = struct.unpack_from("<i", data, pos + 1)
        assert 5 <= length <= len(data) - pos, "frame length %d" % length
        frames.append(data[pos + 5:pos + length])
        pos += length
    return frames


def read_list(body, kind, expected):
    assert body[0] == 2 and struct.unpack_from("<i", body, 1)[0] == MAGIC, "magic header"
    assert body[5] == 2 and struct.unpack_from("<i", body, 6)[0] == VERSIONS[kind], "version header"
    unpacker = msgpack.Unpacker(raw=False, strict_map_key=False)
    unpacker.feed(body[10:])
    items = list(unpacker)
    assert len(items) % 2 == 0, "keys and values pair up"
    entries = []
    for key, value in zip(items[0::2], items[1::2]):
        if kind == "compressed":
            assert isinstance(value, dict) and list(value) == ["CompressedBuffer", "DecompressedSize"], value
            plain = lz4.block.decompress(value["CompressedBuffer"], uncompressed_size=value["DecompressedSize"])
            assert len(plain) == value["DecompressedSize"], "stated size"
            assert plain == pack(dict(expected)[key]), "plain encoding of key %d" % key
            value = msgpack.unpackb(plain, raw=False, strict_map_key=False)
        entries.append((key, value))
    return entries


def same(a, b):
    """Equality that also tells 1.0 from 1 and True from 1."""
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    results = []

    def check(name, condition, detail=""):
        results.append(condition)
        print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + detail))

    for kind in ("plain", "compressed"):
        # We read what the C++ side writes.
        path = os.path.join(work, "cpp_%s.frames" % kind)
        done = subprocess.run([tool, "write", path, kind])
        check("C++ writes %s frames" % kind, done.returncode == 0)
        with open(path, "rb") as f:
            data = f.read()
        try:
            bodies = split_frames(data)
            lists = [read_list(body, kind, expected) for body, expected in zip(bodies, (SAMPLE, CLOSE))]
            check("Python reads %s frames" % kind,
                  len(lists) == 2 and same(lists[0], SAMPLE) and same(lists[1], CLOSE), repr(lists)[:400])
        except (AssertionError, ValueError) as e:
            check("Python reads %s frames" % kind, False, str(e))
            continue
        if kind == "plain":
            expected = frame(list_bytes(SAMPLE, kind)) + frame(list_bytes(CLOSE, kind))
            check("plain frames are byte for byte Python's", data == expected)

        # The C++ side reads what we write.
        path = os.path.join(work, "py_%s.frames" % kind)
        with open(path, "wb") as f:
            f.write(frame(list_bytes(SAMPLE, kind)) + frame(list_bytes(CLOSE, kind)))
        done = subprocess.run([tool, "read", path, kind])
        check("C++ reads Python's %s frames" % kind, done.returncode == 0, "exit %d" % done.returncode)

    # A compressed value whose stated size lies is refused, not misread.
    path = os.path.join(work, "py_lying.frames")
    with open(path, "wb") as f:
        f.write(frame(list_bytes(SAMPLE, "compressed", size_lie=1)) + frame(list_bytes(CLOSE, "compressed")))
    done = subprocess.run([tool, "read", path, "compressed"], stderr=subprocess.DEVNULL)
    check("C++ refuses a lying DecompressedSize", done.returncode == 3, "exit %d" % done.returncode)

    passed = sum(results)
    print("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
