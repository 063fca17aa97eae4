#!/usr/bin/env python3
"""Writes a CR LF CSV like the exports people feed tarvin: 10 to 20 fields a
line (about 114 bytes), quoted fields with commas inside, apostrophes inside
quotes and bare (O'Neil, it's late), numbers, dates and empty fields. A bare
apostrophe opens a quote that runs on over the line's commas, so in about a
third of the lines an apostrophe's quote is still open at the line end, and
in more than a quarter the kind of quote that rules changes along the line.
Prints those two shares, worked out by tarvin's quote rule.

    exports.py FILE MIB [--no-quotes]

--no-quotes writes the same kind of lines with no quote byte at all."""

import argparse
import random

# Fields by kind, each kind with its weight. The bare apostrophes are what
# leave a quote open: tuned so that the shares come out as above.
NAMES = ["Smith", "Patel", "Jones", "Garcia", "Nguyen", "Kowalski", "Brown", "Ng", "Evans"]
FIRST = ["Ann", "Bo", "Jo", "Sam", "Priya", "Tom", "Kim", "Lee", "Ola"]
BARE_APOSTROPHE = ["O'Neil", "D'Arcy", "O'Brien", "it's late", "don't ship", "Jo's cafe",
                   "L'Oreal", "rock'n'roll"]
WORDS = ["Leeds", "York", "Cork", "Bath", "paid", "open", "held", "closed", "North", "spare",
         "parcel", "urgent"]
CODES = ["CR", "DR", "GB", "IE", "A1", "B72", "X", "N/A"]
NOTES = ["left at door", "call first", "no answer", "second try", "fragile"]


def field(rng: random.Random) -> str:
    kind = rng.random()
    if kind < 0.16:
        return str(rng.randrange(1, 10**6))
    if kind < 0.28:
        return "%d.%02d" % (rng.randrange(-500, 10**5), rng.randrange(100))
    if kind < 0.36:
        return "2026-%02d-%02d" % (rng.randrange(1, 13), rng.randrange(1, 29))
    if kind < 0.47:
        return ""
    if kind < 0.57:
        return rng.choice(CODES)
    if kind < 0.70:
        return rng.choice(WORDS)
    if kind < 0.75:
        return '"%s, %s"' % (rng.choice(NAMES), rng.choice(FIRST))
    if kind < 0.765:
        return '"%s"' % rng.choice(BARE_APOSTROPHE)
    if kind < 0.775:
        return "'%s, %s'" % (rng.choice(NAMES), rng.choice(FIRST))
    if kind < 0.785:
        return '"say ""%s"", %s"' % (rng.choice(WORDS), rng.choice(FIRST))
    if kind < 0.828:
        return rng.choice(BARE_APOSTROPHE)
    return rng.choice(NOTES)


def unquoted(text: str) -> str:
    """The field with its quotes taken out, and with them the commas they
    protected."""
    if '"' not in text and "'" not in text:
        return text
    return text.replace('"', "").replace("'", "").replace(",", "")


def line(rng: random.Random, no_quotes: bool):
    """A line and how many fields it was made of."""
    fields = [field(rng) for _ in range(rng.randrange(10, 21))]
    if no_quotes:
        fields = [unquoted(f) for f in fields]
    return ",".join(fields) + "\r\n", len(fields)


def quote_shares(text: str):
    """The share of lines whose line end comes inside an apostrophe's quote,
    and of lines in which a quote opens of another kind than the one before
    it, by tarvin's rule: a quote byte opens a quote when none is open and
    only the same byte closes it; every line starts with none open."""
    lines = text.split("\r\n")[:-1]
    open_at_end = changes = 0
    for each in lines:
        open_quote = None
        last_kind = None
        changed = False
        for byte in each:
            if byte not in "\"'":
                continue
            if open_quote is None:
                open_quote = byte
                changed |= last_kind is not None and last_kind != byte
                last_kind = byte
            elif open_quote == byte:
                open_quote = None
        open_at_end += open_quote == "'"
        changes += changed
    return open_at_end / len(lines), changes / len(lines)


def chunk(rng: random.Random, size: int, no_quotes: bool):
    """Whole lines of at least `size` bytes, and how many fields they were
    made of."""
    lines = []
    total = fields = 0
    while total < size:
        text, n = line(rng, no_quotes)
        lines.append(text)
        total += len(text)
        fields += n
    return "".join(lines), fields


def write_exports(path: str, mib: int, no_quotes: bool = False) -> str:
    """Writes `mib` MiB of such lines to `path`; returns what they are like,
    the two shares among it."""
    # 4 MiB of whole lines, repeated: about 37,000 different lines, more
    # than a branch predictor learns.
    text, fields = chunk(random.Random(20), 4 << 20, no_quotes)
    data = text.encode()
    target = mib << 20
    with open(path, "wb") as out:
        written = 0
        while written < target:
            out.write(data)
            written += len(data)
    lines = text.count("\r\n")
    open_at_end, changes = quote_shares(text)
    return ("%s: %d MiB, %.1f bytes a line, %.1f fields a line; an apostrophe's quote open at "
            "the line end in %.1f %% of the lines, the ruling kind of quote changing in %.1f %%" % (
                path, written >> 20, len(data) / lines, fields / lines, 100 * open_at_end,
                100 * changes))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("mib", type=int)
    parser.add_argument("--no-quotes", action="store_true")
    options = parser.parse_args()
    print(write_exports(options.file, options.mib, options.no_quotes))


if __name__ == "__main__":
    main()
