"""tarvin's editors side by side with a small temporary folder: each run
with 4 and 5 editors beside the same run on one processor, where one thread
edits the whole input. The result bytes, standard output, standard error
and the exit status must agree, every run.

    python3 small_tmp.py BIN_DIR

A field longer than a block whose fate hangs on its terminator (a field at
position 3 under `tarvin 3 -1`) waits in a temporary file; with editors side
by side several such fields may be read at once. Each run gets a /tmp of
its own, a tmpfs short of space or of inodes, in a mount namespace of its
own. Exits 77 where that cannot be had (not root, no mount namespaces),
where fewer than 7 processors may be used, or under a sanitizer.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
tarvin = os.path.abspath(os.path.join(sys.argv[1], "tarvin"))
processors = sorted(os.sched_getaffinity(0))
# A run on n processors has n - 2 editors.
editors_cpus = {4: processors[:6], 5: processors[:7]}
repeats = 4


def skip(why):
    print("skipped:", why)
    sys.exit(SKIP)


# Under a sanitizer one thread's own writes to the temporary file fail on a
# tmpfs that has room for them (seen under ThreadSanitizer): the sizes below
# do not hold there.
with open(tarvin, "rb") as program_file:
    if re.search(rb"(Thread|Address)Sanitizer", program_file.read()):
        skip("tarvin is built with a sanitizer")
if len(processors) < 7:
    skip(f"{len(processors)} processors, 7 needed for 5 editors")
if os.geteuid() != 0 or shutil.which("unshare") is None or shutil.which("taskset") is None:
    skip("a mount namespace needs root, unshare and taskset")
if subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /tmp"],
                  capture_output=True).returncode != 0:
    skip("no tmpfs can be mounted in a mount namespace of its own here")

work = tempfile.mkdtemp(prefix="linewright-small-tmp-")
# The program runs from the work folder too: where the build itself lies
# under /tmp (a clone in /tmp), covering /tmp would hide it.
shutil.copy2(tarvin, os.path.join(work, "tarvin"))
failures = []
cases = 0

# The folder is entered before /tmp is covered, so that the files, and the
# program, are still found by their names. TMPDIR names the small folder too, for a C library
# that looks at it.
SCRIPT = 'cd "$0" && mount -t tmpfs -o "$1" tmpfs /tmp && shift && exec "$@"'


def run(tmpfs, cpus, words, piped=None):
    """A run; with `piped`, the bytes of that file come through a pipe."""
    out = os.path.join(work, "out")
    if os.path.exists(out):
        os.unlink(out)
    cpu_list = ",".join(str(cpu) for cpu in cpus)
    done = subprocess.run(["unshare", "-m", "sh", "-c", SCRIPT, work, tmpfs, "taskset", "-c",
                           cpu_list, "./tarvin"] + words + ["out"],
                          env=dict(os.environ, TMPDIR="/tmp"), capture_output=True, timeout=120,
                          input=open(os.path.join(work, piped), "rb").read() if piped else None)
    result = open(out, "rb").read() if os.path.exists(out) else None
    return done.returncode, done.stdout, done.stderr, result


def describe(run_):
    status, _, stderr, result = run_
    size = "no result" if result is None else f"{len(result)} bytes"
    return f"status {status}, {size}, {stderr.decode(errors='replace').strip()!r}"


def check(name, tmpfs, words, expect_status, expect_result=None, piped=None):
    """Every run with 4 and 5 editors against the run on one processor."""
    global cases
    serial = run(tmpfs, processors[:1], words, piped)
    if serial[0] != expect_status or (expect_result is not None and serial[3] != expect_result):
        failures.append(f"{name}: one processor: {describe(serial)}, status "
                        f"{expect_status} expected: the case does not test what it says")
        return
    for editors, cpus in editors_cpus.items():
        for attempt in range(repeats):
            cases += 1
            threaded = run(tmpfs, cpus, words, piped)
            if threaded != serial:
                failures.append(f"{name}, /tmp {tmpfs}, {editors} editors, run {attempt + 1}: "
                                f"{describe(threaded)}; one processor: {describe(serial)}")
                break


def write(name, pieces):
    with open(os.path.join(work, name), "wb") as f:
        for piece in pieces:
            f.write(piece)
    return name


def long_line(size, kept, lead=0):
    """A line whose field 3 is `size` bytes. Ended by a comma it is dropped
    by `3 -1`, ended by the line end it has position 0 and is kept: until
    its end it waits, in memory and a temporary file. With a `lead`, a
    quoted first field of that many bytes comes before it, so that it
    starts anywhere in a block."""
    first = b'"' + b"q" * lead + b'"' if lead else b"a"
    return first + b",b," + b"y" * size + (b"\r\n" if kept else b",c\r\n")


# Two dropped fields of 600,000 bytes after 100,000 short lines: one thread
# holds one at a time, 337,857 bytes of it beyond a block of memory.
two = write("two.csv", [b"x\r\n" * 100_000, long_line(600_000, False), long_line(600_000, False)])
for tmpfs, status in (("size=400k", 0), ("size=330k", 0), ("size=300k", 255),
                      ("size=50m,nr_inodes=2", 0), ("size=50m,nr_inodes=3", 0)):
    check("two long fields", tmpfs, ["3", "-1", two], status)
# From a pipe, whose reads end blocks wherever they give out, the same.
for tmpfs, status in (("size=330k", 0), ("size=300k", 255)):
    check("two long fields from a pipe", tmpfs, ["3", "-1", "/dev/stdin"], status, piped=two)

# Thirty long fields of 256 to 512 KiB, most of them kept, each after a
# few short lines: one thread holds at most 256 KiB of one of them.
rng = random.Random(27)
many = write("many.csv", [b"p,q,r,s\r\n" * rng.randint(0, 20) +
                          long_line(rng.randint(256 * 1024, 512 * 1024), rng.randrange(4) != 0,
                                    rng.randint(0, 250_000))
                          for _ in range(30)])
check("thirty long fields", "size=600k", ["3", "-1", many], 0)

# Eight groups of short lines, each with a long field after it: the first
# seven are dropped, and one thread holds 137,856 bytes of each in the
# temporary file; the last is kept, and 337,856 of its 600,000 would go
# there. One thread writes the first seven groups and the last group's
# short lines, then fails on the last long field.
leads = [rng.randint(0, 250_000) for _ in range(8)]
groups = [b"p,q,r,s,t\r\n" * 3000 + long_line(600_000 if i == 7 else 400_000, i == 7, leads[i])
          for i in range(8)]
both = write("both.csv", groups)
short_lines = b"p,q,s,t\r\n" * 3000
before_error = b"".join(short_lines + b'"' + b"q" * lead + b'",b,c\r\n' for lead in leads[:7]) + \
    short_lines + b'"' + b"q" * leads[7] + b'",b,'
check("the last long field too long", "size=256k", ["3", "-1", both], 255, before_error)

for failure in failures:
    print("FAIL:", failure)
print(f"small /tmp: {len(failures)} failures, {cases} runs beside one processor's")
if failures:
    print("small /tmp: the files are in", work)
else:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
