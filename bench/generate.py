#!/usr/bin/env python3
"""Writes the benchmark's inputs: a CR LF CSV of short and quoted fields, two
CR LF text files for wendar, and CSVs like real exports, with quotes and
without (bench/exports.py, which prints what they are like). Usage:
generate.py DIR MIB"""

import os
import random
import sys

from exports import write_exports


def csv_chunk(rng: random.Random, size: int) -> bytes:
    names = ['"Smith, Ann"', "Patel", "'Lee, Bo'", '"O""Neil, Jo"', "Garcia", "Ng"]
    towns = ["Leeds", "York", '"Derry, NI"', "Cork", "Bath"]
    lines = []
    total = 0
    while total < size:
        line = "%d,%s,%s,2026-%02d-%02d,%d.%02d,%s,%s\r\n" % (
            rng.randrange(1, 10**6), rng.choice(names), rng.choice(towns),
            rng.randrange(1, 13), rng.randrange(1, 29), rng.randrange(0, 10**5),
            rng.randrange(0, 100), rng.choice(["CR", "DR"]), "x" * rng.randrange(0, 12))
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


def text_chunk(rng: random.Random, size: int, width: int) -> bytes:
    lines = []
    total = 0
    letters = "abcdefghijklmnopqrstuvwxyz      0123456789"
    while total < size:
        line = "".join(rng.choice(letters) for _ in range(rng.randrange(width // 2, width))) + "\r\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


def write_repeated(path: str, chunk: bytes, mib: int) -> None:
    target = mib << 20
    with open(path, "wb") as out:
        written = 0
        while written < target:
            out.write(chunk)
            written += len(chunk)


def main() -> None:
    folder, mib = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1)
    # Whole lines of about 1 MiB, repeated: the programs see no difference.
    write_repeated(os.path.join(folder, "data.csv"), csv_chunk(rng, 1 << 20), mib)
    write_repeated(os.path.join(folder, "a.txt"), text_chunk(rng, 1 << 20, 40), mib // 2)
    write_repeated(os.path.join(folder, "b.txt"), text_chunk(rng, 1 << 20, 40), mib // 2)
    print(write_exports(os.path.join(folder, "exports.csv"), mib))
    print(write_exports(os.path.join(folder, "plain.csv"), mib, no_quotes=True))


if __name__ == "__main__":
    main()
