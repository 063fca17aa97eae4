#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: the example files and the
edge cases that matter, in each target's input format (see fuzz_input.h).
Run from anywhere: python3 fuzz/make_seeds.py"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(HERE), "examples")


def number(value):
    if -32 <= value <= 31:
        return struct.pack("b", value * 4)
    return b"\x80" + struct.pack("<h", value)


def feed(piece=0, block=200, sink=100):
    return bytes([piece, block, sink])


def pairs(*values):
    assert len(values) % 2 == 0
    return bytes([len(values) // 2 - 1]) + b"".join(number(v) for v in values)


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


TWO_FIELDS = b"a,b,c\r\nd,e,f\r\n"
TWO_LINES = b"abcdef\r\nghijkl\r\n"

SEEDS = {
    "tarvin": [
        (pairs(2, 1), TWO_FIELDS), (pairs(2, -1), TWO_FIELDS), (pairs(1, 2), TWO_FIELDS),
        (pairs(3, -1), TWO_FIELDS), (pairs(2, 1, 2, -1), TWO_FIELDS),
        (pairs(1, -1), b'"x,y",z\r\n'), (pairs(1, -1), b"O'Brien,Pat,12\r\n"),
        (pairs(1, -1), b"'a''b,c',d\r\n"), (pairs(2, -1), b"x,ab'c,d',e,f\r\n"),
        (pairs(2, -1), b"a,b"), (pairs(1, 1), b"a,b\r\n\x1a"), (pairs(0, 1), b"a,'b\r\nc,d"),
        (pairs(1, 1), b"\x1a"), (pairs(1, 2), b""), (pairs(2, -1), b"a\xff\x00,b,c\r\n"),
        (pairs(3, -1), example("people.csv")), (pairs(2, 1), example("people.csv")),
        (pairs(32767, -1, 0, -3), b"a,b\r\n"),
    ],
    "mosket": [
        (pairs(3, 2), TWO_LINES), (pairs(3, -2), TWO_LINES), (pairs(1, 2), TWO_LINES),
        (pairs(7, 2), TWO_LINES), (pairs(7, 2), b"abcdef\r\nghijkl"),
        (pairs(2, -3, 4, 1), TWO_LINES), (pairs(0, 2), TWO_LINES), (pairs(0, -3), TWO_LINES),
        (pairs(1, 1), b"ab\x1acd"), (pairs(1, 1), b""), (pairs(6, -32767), TWO_LINES),
        (pairs(10, -11), example("ledger.txt")), (pairs(9, 3), example("ledger.txt")),
    ],
    "prunel": [
        (number(2) + number(3), b"abcdef\r\ngh\r\n"), (number(5) + number(10), b"abcdef\r\ngh\r\n"),
        (number(3) + number(-2), b"abcdef\r\ngh\r\n"), (number(-1) + number(3), b"abcdef\r\ngh\r\n"),
        (number(2) + number(2), b"abcdef"), (number(1) + number(5), b"abc\x1adef"),
        (number(32767) + number(2), b"abc\r\n"), (number(21) + number(7), example("ledger.txt")),
    ],
}

WENDAR = [
    (b"abc\r\ndef\r\n", b"12\r\n34\r\n"), (b"x\r\ny\r\nz\r\n", b"p\r\nq\r\n"),
    (b"x\r\n", b"p\r\nq\r\nr\r\n"), (b"x\r\ny\r\n", b"p\r\nq"), (b"a\r\nb\r\n", b""),
    (b"ab\rcd\r\nef\r\n", b"1\r\n2\r\n"), (b"a\x1ab\r\nc\r\n", b"1\r\n2\r\n3\r\n"),
    (b"a\r\nb\r\n", b"1\r\n\x1a2\r\n"), (example("towns.txt"), example("codes.txt")),
]

COMMANDS = [
    [], ["2", "1", "in"], ["2", "1", "in", "out"], ["0", "5", "a", "b"], ["3", "x", "a", "b"],
    ["+7", "7x", "   7", "-3", "in", "out"], ["40000", "65536", "-32769", "1", "i", "o"],
    ["2", "3", "7", "in", "out"], [str(i) for i in range(1, 105)] + ["in", "out"],
    ["a", "b"], ["a", "b", "c", "d"],
]


def write(target, index, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-%02d" % index), "wb") as f:
        f.write(data)


def main():
    for target, seeds in SEEDS.items():
        for i, (head, data) in enumerate(seeds):
            memory = b"\x05" if target == "tarvin" else b""
            write(target, i, feed() + memory + head + data)
            # The same, fed a byte at a time into a small buffer.
            write(target, 100 + i, feed(1, 0, 1) + memory + head + data)
    for i, (a, b) in enumerate(WENDAR):
        write("wendar", i, feed() + feed(3, 1, 7) + struct.pack("<H", len(a)) + a + b)
    for i, words in enumerate(COMMANDS):
        write("command", i, b"\x00".join(w.encode() for w in words))


if __name__ == "__main__":
    main()
