#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: every case of the programs'
tables (tests/cases/) and the example files, in each target's input format
(fuzz_input.h; the numbers as tests/support/random_edits.h draws them),
which follows the program's argument rule. The programs are the suite's
list (scripts/programs.sh), their rules those of their rows in
frame/run/programs.cc. Run from anywhere: python3 fuzz/make_seeds.py"""

import os
import re
import shlex
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")
CASES = os.path.join(ROOT, "tests", "cases")


def unescape(text):
    """The bytes a printf format of the tables stands for."""
    out = bytearray()
    i = 0
    simple = {"r": 13, "n": 10, "t": 9, "\\": 92}
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode()
            i += 1
            continue
        e = text[i + 1]
        if e in simple:
            out.append(simple[e])
            i += 2
            continue
        j = i + 1
        while j < len(text) and j < i + 4 and text[j] in "01234567":
            j += 1
        out.append(int(text[i + 1:j], 8))
        i = j
    return bytes(out)


def cases(program):
    with open(os.path.join(CASES, program + ".cases"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            yield [field.strip(" ") for field in line.split("|")]


def number(value):
    """value - 2**16 * k as a 16-bit signed number."""
    return (value + 32768) % 65536 - 32768


def column(value):
    value = number(value)
    if -3 <= value <= 10:
        return bytes([2, value + 3])
    if 32760 <= value <= 32767:
        return bytes([1, 32767 - value])
    return bytes([0]) + struct.pack("<H", value + 32768)


def count(value):
    value = number(value)
    if -4 <= value <= 4:
        return bytes([1, value + 4])
    return bytes([0]) + column(value)


def convert(word):
    """The suite's number conversion, for the words of the tables."""
    word = word.lstrip(" \t\n\v\f\r")
    sign = 1
    if word[:1] in "+-" and word:
        sign = -1 if word[0] == "-" else 1
        word = word[1:]
    digits = ""
    for c in word:
        if not c.isdigit():
            break
        digits += c
    return number(sign * int(digits or "0"))


def pairs(words):
    values = [convert(w) for w in words[: len(words) // 2 * 2]]
    encoded = bytes([len(values) // 2 - 1])
    for i in range(0, len(values), 2):
        encoded += column(values[i]) + count(values[i + 1])
    return encoded


def feed(piece=0, block=200, sink=100, threads=0):
    """threads: 192 + 4 * readers at offsets + ring depth - 1, or 0 for none."""
    return bytes([piece, block, sink, threads])


def example(name):
    with open(os.path.join(EXAMPLES, name), "rb") as f:
        return f.read()


COMMANDS = [
    [], ["2", "1", "in"], ["2", "1", "in", "out"], ["0", "5", "a", "b"], ["3", "x", "a", "b"],
    ["+7", "7x", "   7", "-3", "in", "out"], ["40000", "65536", "-32769", "1", "i", "o"],
    ["2", "3", "7", "in", "out"], [str(i) for i in range(1, 105)] + ["in", "out"],
    ["a", "b"], ["a", "b", "c", "d"],
]


def write(target, index, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-%03d" % index), "wb") as f:
        f.write(data)


def programs():
    """The suite's programs and the argument rule of each."""
    names = subprocess.run(["sh", os.path.join(ROOT, "scripts", "programs.sh")], check=True,
                           capture_output=True, text=True).stdout.split()
    with open(os.path.join(ROOT, "frame", "run", "programs.cc"), encoding="utf-8") as f:
        rules = dict(re.findall(r'\{"([a-z0-9_]+)",.*?ArgumentRule::([a-z_]+)\}', f.read(), re.S))
    missing = [name for name in names if name not in rules]
    if missing:
        raise SystemExit("make_seeds.py: no row in frame/run/programs.cc for " + ", ".join(missing))
    return [(name, rules[name]) for name in names]


def columns(words):
    return b"".join(column(convert(w)) for w in words)


# The example files a program's seeds take too: the words and the input,
# or a program of two inputs' two files.
EXAMPLE_SEEDS = {
    "tarvin": [(["3", "-1"], "people.csv"), (["2", "1"], "people.csv")],
    "mosket": [(["10", "-11"], "ledger.txt"), (["9", "3"], "ledger.txt")],
    "prunel": [(["21", "7"], "ledger.txt")],
    "wendar": [("towns.txt", "codes.txt")],
}
# tarvin's target reads a byte more before the words: the size of an
# editor's memory.
MEMORY = {"tarvin": b"\x05"}
# How a target of each rule reads the words.
WORDS = {"edit_pairs": pairs, "column_range": columns}


def main():
    suite = programs()
    # Only the seeds made here are made afresh: the inputs a fuzz target
    # found (named by their hash) stay, as the cases they are.
    for target in [name for name, _ in suite] + ["command"]:
        folder = os.path.join(HERE, "corpus", target)
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            if name.startswith("seed-"):
                os.remove(os.path.join(folder, name))
    for target, rule in suite:
        examples = EXAMPLE_SEEDS.get(target, [])
        if rule == "two_inputs":
            joins = [(unescape(c[1]), unescape(c[2])) for c in cases(target)]
            joins += [(example(a), example(b)) for a, b in examples]
            for i, (a, b) in enumerate(joins):
                write(target, i, feed() + feed(3, 1, 7, 194) + struct.pack("<H", len(a)) + a + b)
            continue
        words = WORDS[rule]
        target_seeds = [(words(shlex.split(c[1])), unescape(c[2])) for c in cases(target)]
        target_seeds += [(words(w), example(name)) for w, name in examples]
        memory = MEMORY.get(target, b"")
        for i, (head, data) in enumerate(target_seeds):
            write(target, i, feed() + memory + head + data)
            # The same, fed a byte at a time into a small buffer, and read
            # ahead and written behind through rings of tiny blocks.
            write(target, 100 + i, feed(1, 0, 1) + memory + head + data)
            write(target, 200 + i, feed(3, 0, 5, 192 + 4 * (i % 4) + i % 4) + memory + head + data)
    for i, words in enumerate(COMMANDS):
        write("command", i, b"\x00".join(w.encode() for w in words))


if __name__ == "__main__":
    main()
