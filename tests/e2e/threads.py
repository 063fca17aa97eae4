"""The threaded programs under faults, each run beside the same run on one
processor, where it reads and writes in the pass's own thread: the result
bytes, standard output, standard error and the exit status must agree.

    python3 threads.py BIN_DIR FAULT_LIBRARY

The faults (tests/faults/faults.cc): a thread that cannot start, a read that
gives the bytes up to an offset and then fails, reads of one byte; and real
ones: too little memory, few open files, a result that cannot be written
while the input is slow to come, one terminal under two names. Exits 77 when
the faults cannot be put into the programs (under a sanitizer, say).
"""

import os
import pty
import random
import resource
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
bin_dir, library = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="linewright-threads-")
failures = []
cases = 0


def program(name):
    return os.path.join(bin_dir, name)


def make_csv(size, seed, marker_at=None):
    """Lines of quoted and bare fields, some long, with CR LF and bare ends."""
    rng = random.Random(seed)
    pieces = []
    total = 0
    fields = [b"abc", b'"x,y"', b"'it''s'", b"O'Neil", b"", b"12345", b'"a ""b"" c"']
    while total < size:
        line = b",".join(rng.choice(fields) for _ in range(rng.randint(1, 12)))
        if rng.randrange(50) == 0:
            line += b"z" * rng.randint(1000, 9000)
        line += rng.choice([b"\r\n", b"\r\n", b"\r\n", b"\n", b"\r"])
        pieces.append(line)
        total += len(line)
    data = b"".join(pieces)[:size]
    if marker_at is not None:
        data = data[:marker_at] + b"\x1a" + data[marker_at + 1 :]
    return data


def write_file(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


big = write_file("big.csv", make_csv(3_300_000, 1))
other = write_file("other.csv", make_csv(2_000_000, 2))
marked = write_file("marked.csv", make_csv(3_300_000, 3, marker_at=290_000))
small = write_file("small.csv", make_csv(300_000, 4))
big_bytes = open(big, "rb").read()
small_bytes = open(small, "rb").read()


class Run:
    def __init__(self, status, stdout, stderr, result, seconds):
        self.status, self.stdout, self.stderr = status, stdout, stderr
        self.result, self.seconds = result, seconds

    def differs(self, other):
        """What differs from another run, or None."""
        for what in ("status", "stdout", "stderr", "result"):
            mine, theirs = getattr(self, what), getattr(other, what)
            if mine != theirs:
                if isinstance(mine, bytes) and len(mine) > 200:
                    mine = f"{len(mine)} bytes"
                    theirs = f"{len(theirs)} bytes"
                return f"{what}: {mine!r}, one processor: {theirs!r}"
        return None


def run(words, env=None, one_processor=False, stdin_bytes=None, stall=False, memory=None,
        files=None, file_size=None, result=None, timeout=120, processors=None):
    """Runs a program, on the first `processors` it may use if given; the
    result is the last word unless given."""
    out_path = result or words[-1]
    if result is None and os.path.exists(out_path):
        os.unlink(out_path)
    environment = dict(os.environ)
    environment["LD_PRELOAD"] = library
    environment.update(env or {})

    def prepare():
        if one_processor:
            os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        if processors is not None:
            os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:processors])
        if memory is not None:
            resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
        if files is not None:
            resource.setrlimit(resource.RLIMIT_NOFILE, (files, files))
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))

    started = time.monotonic()
    # The input's pipe is the feeder's alone: communicate() would close it.
    reading, writing = os.pipe() if stdin_bytes is not None else (subprocess.DEVNULL, None)
    child = subprocess.Popen(words, env=environment, preexec_fn=prepare, stdin=reading,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    done = threading.Event()

    def feed():
        try:
            view = memoryview(stdin_bytes)
            while view:
                view = view[os.write(writing, view):]
            if stall:
                # The input stalls without ending, as `tail -f` does.
                done.wait(timeout)
        except OSError:
            pass
        os.close(writing)

    feeder = None
    if writing is not None:
        os.close(reading)
        feeder = threading.Thread(target=feed)
        feeder.start()
    try:
        stdout, stderr = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        child.kill()
        stdout, stderr = child.communicate()
        stderr += b" [killed: still running after %d s]" % timeout
    seconds = time.monotonic() - started
    done.set()
    if feeder:
        feeder.join()
    data = None
    if os.path.exists(out_path) and not out_path.startswith("/dev/"):
        with open(out_path, "rb") as f:
            data = f.read()
    return Run(child.returncode, stdout, stderr, data, seconds)


def check(name, words, expect_status=None, **how):
    """The run on every processor against the same run on one."""
    global cases
    cases += 1
    threaded = run(words, **how)
    serial = run(words, one_processor=True, **how)
    problem = threaded.differs(serial)
    if problem is None and expect_status is not None and serial.status != expect_status:
        problem = f"status {serial.status} on one processor, expected {expect_status}: " \
                  f"{serial.stderr!r}"
    if problem:
        failures.append(f"{name}: {' '.join(words[0:1] + words[1:])}: {problem}")
    return threaded, serial


def probe():
    env = dict(os.environ, LD_PRELOAD=library, LINEWRIGHT_FAULT_PROBE="1")
    done = subprocess.run([program("tarvin")], env=env, capture_output=True)
    return b"faults: on" in done.stderr


if not probe():
    print("skipped: the fault library cannot be put into the programs here "
          "(LD_PRELOAD does not reach their calls, as under a sanitizer)")
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(SKIP)

out = os.path.join(work, "out")
jobs = {
    "tarvin": lambda a: [program("tarvin"), "2", "1", a, out],
    # Four fields dropped, more than put in: on two processors a file is
    # read ahead as well as written behind, as prunel's is.
    "tarvin, dropping": lambda a: [program("tarvin"), "1", "-2", "5", "-3", "3", "1", a, out],
    "mosket": lambda a: [program("mosket"), "3", "2", a, out],
    "prunel": lambda a: [program("prunel"), "2", "3", a, out],
    "wendar": lambda a: [program("wendar"), a, other, out],
}

# 1. A read that fails part way through a block: the bytes before it are
# edited and written, then the error; with a Ctrl-Z before the bad bytes
# the run ends there, with status 0.
for name, words in jobs.items():
    check("read fails at 300000", words(big), 255, env={"LINEWRIGHT_FAULT_READ_AT": "300000"})
    # wendar's second input fails all the same.
    check("read fails after a Ctrl-Z", words(marked), 255 if name == "wendar" else 0,
          env={"LINEWRIGHT_FAULT_READ_AT": "300000"})
    # An editor's thread that cannot start: the run goes on without editors,
    # and writes as it always does then, so that a read that fails and a
    # result that cannot be written come in the same order as in one
    # thread.
    check("read fails at 300000, the result to /dev/full, an editor cannot start",
          words(big)[:-1] + ["/dev/full"], 255,
          env={"LINEWRIGHT_FAULT_READ_AT": "300000", "LINEWRIGHT_FAULT_THREAD": "3"},
          result="/dev/full")

# Two processors have a plan of their own: a file is written behind, and
# read ahead as well only when its result is light to write (prunel,
# tarvin dropping). Each reader's thread, or the writer's, that cannot
# start leaves the run in the pass's own thread.
if len(os.sched_getaffinity(0)) >= 2:
    for name, words in jobs.items():
        for fault in ({}, {"LINEWRIGHT_FAULT_THREAD": "1"}, {"LINEWRIGHT_FAULT_THREAD": "2"}):
            check("two processors", words(big), 0, env=fault, processors=2)
            check("two processors, read fails at 300000", words(big), 255,
                  env=dict(fault, LINEWRIGHT_FAULT_READ_AT="300000"), processors=2)
        check("two processors, read fails after a Ctrl-Z", words(marked),
              255 if name == "wendar" else 0, env={"LINEWRIGHT_FAULT_READ_AT": "300000"},
              processors=2)
        check("two processors, the result to /dev/full", words(big)[:-1] + ["/dev/full"], 255,
              result="/dev/full", processors=2)

# A result that takes no more bytes (a size limit, a full disk) before a
# read that fails: the write fails first, as in one thread, wherever the
# editors' result buffers end. The result's byte 1,000,000 or 1,040,000
# comes from before the bad bytes, in a job's last buffer with editors and
# in an earlier buffer of one thread's.
short_lines = write_file("short-lines.csv", b"a,b,c\r\n" * 160_000)
for name in ("tarvin", "mosket"):
    for limit in (1_000_000, 1_040_000):
        check(f"the result limited to {limit} bytes, a read that fails after it",
              jobs[name](short_lines), 255, env={"LINEWRIGHT_FAULT_READ_AT": "1000000"},
              file_size=limit)

# 2. A thread that cannot start, the first to the last of a run, late, on
# a pipe: no byte of the input is lost.
for name, words in jobs.items():
    for n in (1, 2, 3, 4):
        check(f"thread {n} cannot start", words("/dev/stdin"), 0,
              env={"LINEWRIGHT_FAULT_THREAD": f"{n}:20"}, stdin_bytes=big_bytes)

# 3. Too little memory for the rings: the run takes a block at a time.
# Just enough for a run on one processor.
for name, words in jobs.items():
    for limit_kib in (7000, 8000, 9000):
        check(f"address space of {limit_kib} KiB", words(big), 0, memory=limit_kib * 1024)

# Few descriptors: the standard three, the input and the result, then a few
# to spare, where one thread keeps one temporary file open for tarvin's
# fields longer than a block. Editors side by side share that one, and a
# pipe read ahead takes two more for the pipe that wakes its reader.
long_fields_bytes = b"".join(b"a," + bytes([65 + i]) * 600_000 + b",c\r\n" for i in range(12))
long_fields = write_file("long-fields.csv", long_fields_bytes)
for source, limit in (("file", 7), ("pipe", 6), ("pipe", 7), ("pipe", 8), ("pipe", 10),
                      ("pipe", 11), ("pipe", 12)):
    how = {"stdin_bytes": long_fields_bytes} if source == "pipe" else {}
    check(f"open files limited to {limit}, the input a {source}",
          jobs["tarvin"]("/dev/stdin" if source == "pipe" else long_fields), 0, files=limit, **how)

# Lines longer than a block, CRs inside them and the input ending inside
# one: mosket and prunel edit the blocks of such a line side by side, each
# told where in its line it starts.
rng = random.Random(5)
long_lines_bytes = b"".join(
    b"".join(rng.choice([b"x" * rng.randint(1, 70_000), b"\r", b"\x1a" if n == 7 else b"y"])
             for _ in range(rng.randint(1, 40))) + rng.choice([b"\r\n", b"\n", b""])
    for n in range(60))
long_lines = write_file("long-lines.txt", long_lines_bytes.replace(b"\x1a", b"z"))
long_lines_marked = write_file("long-lines-marked.txt", long_lines_bytes)
long_line_jobs = {
    "mosket": lambda a: [program("mosket"), "3", "2", "70000", "-9", "0", "1", "30000", "4",
                         "1", "-2", a, out],
    "prunel": lambda a: [program("prunel"), "20000", "30000", a, out],
}
for name, words in long_line_jobs.items():
    check("lines longer than a block", words(long_lines), 0)
    check("lines longer than a block, a Ctrl-Z inside one", words(long_lines_marked), 0)
    check("lines longer than a block, a read that fails inside one", words(long_lines), 255,
          env={"LINEWRIGHT_FAULT_READ_AT": "1500000"})
    check("lines longer than a block, from a pipe", words("/dev/stdin"), 0,
          stdin_bytes=long_lines_bytes)

# 4. A result that cannot be written while the input stalls: the message
# and status 255 at once, not once the input ends. (prunel keeps every
# column here, so that its result fills a buffer before the input stalls.)
stalled_jobs = dict(jobs, prunel=lambda a: [program("prunel"), "1", "30000", a, out])
for name, words in stalled_jobs.items():
    threaded, serial = check("write fails while the input stalls",
                             words("/dev/stdin")[:-1] + ["/dev/full"], 255,
                             stdin_bytes=big_bytes[:300_000], stall=True, result="/dev/full",
                             timeout=30)
    if threaded.seconds > 10:
        failures.append(f"{name}: a failed write took {threaded.seconds:.1f} s to report")
    # Two processors have a plan of their own: the result written behind,
    # and a pipe still read ahead, so that the failed write wakes its reader.
    if len(os.sched_getaffinity(0)) >= 2:
        cases += 1
        two = run(words("/dev/stdin")[:-1] + ["/dev/full"], stdin_bytes=big_bytes[:300_000],
                  stall=True, result="/dev/full", timeout=30, processors=2)
        if (two.status, two.stderr) != (serial.status, serial.stderr) or two.seconds > 10:
            failures.append(f"{name}: on two processors, a failed write while the input stalls: "
                            f"status {two.status}, {two.stderr!r} after {two.seconds:.1f} s; "
                            f"one processor: {serial.status}, {serial.stderr!r}")

# Reads of one byte from a pipe: the same bytes.
for name, words in jobs.items():
    check("reads of one byte", words("/dev/stdin"), 0, env={"LINEWRIGHT_FAULT_READ_MOST": "1"},
          stdin_bytes=small_bytes)

# Writes that take a few bytes at a time, as a pipe or a signal may leave
# them: the same bytes as whole writes give. The input is large enough that
# the writer gathers several buffers into one call.
for name, words in jobs.items():
    threaded, _ = check("writes of seven bytes", words(big), 0,
                        env={"LINEWRIGHT_FAULT_WRITE_MOST": "7"})
    whole = run(words(big))
    if threaded.result != whole.result:
        failures.append(f"{name}: writes of seven bytes give another result than whole writes")


# A Ctrl-Z ends the reading: what a shared pipe brings after it is left for
# the next reader (here `cat`, in the same shell), as one thread leaves it.
def after_marker(words, one_processor):
    left = os.path.join(work, "left")
    script = '"$0" "$@" >/dev/null; cat > "%s"' % left
    reading, writing = os.pipe()

    def prepare():
        if one_processor:
            os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    child = subprocess.Popen(["sh", "-c", script] + words, stdin=reading, preexec_fn=prepare,
                             env=dict(os.environ, LD_PRELOAD=library))
    os.close(reading)
    os.write(writing, b"a,b,c\r\nd,e\x1a,f\r\n")
    time.sleep(0.3)
    os.write(writing, b"left for the next reader\r\n")
    os.close(writing)
    child.wait(timeout=60)
    with open(left, "rb") as f:
        return child.returncode, f.read(), open(out, "rb").read()


for name, words in jobs.items():
    cases += 1
    got, expected = after_marker(words("/dev/stdin"), False), after_marker(words("/dev/stdin"), True)
    if got != expected:
        failures.append(f"{name}: after a Ctrl-Z on a pipe: {got!r}, one processor: {expected!r}")


# wendar's B ends the run at its Ctrl-Z: what a shared pipe brings after it
# is left for the next reader, while A, slow to come from a FIFO, keeps the
# pass going. (A shared pipe as A is read ahead, as a file is: when B ends
# first, what A's reader took is not given back.)
def wendar_shared_b(one_processor):
    left = os.path.join(work, "left")
    fifo = os.path.join(work, "fifo")
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)
    inputs = [fifo, "/dev/stdin"]
    script = '"$0" "$@" >/dev/null; cat > "%s"' % left
    reading, writing = os.pipe()

    def prepare():
        if one_processor:
            os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})

    child = subprocess.Popen(["sh", "-c", script, program("wendar")] + inputs + [out],
                             stdin=reading, preexec_fn=prepare,
                             env=dict(os.environ, LD_PRELOAD=library))
    os.close(reading)

    def slow():
        # The run may end before the FIFO's last line: its writer then sees
        # a broken pipe.
        try:
            with open(fifo, "wb", buffering=0) as f:
                for line in (b"a1\r\n", b"a2\r\n", b"a3\r\n"):
                    f.write(line)
                    time.sleep(0.15)
                time.sleep(0.3)
        except BrokenPipeError:
            pass

    other_side = threading.Thread(target=slow)
    other_side.start()
    os.write(writing, b"b1\r\nb2\x1a")
    time.sleep(0.1)
    os.write(writing, b"left for the next reader\r\n")
    os.close(writing)
    other_side.join()
    child.wait(timeout=60)
    with open(left, "rb") as f:
        return child.returncode, f.read(), open(out, "rb").read()


cases += 1
got = wendar_shared_b(False)
expected = wendar_shared_b(True)
if got != expected:
    failures.append(f"wendar, B a shared pipe: {got!r}, one processor: {expected!r}")


# 5. One terminal under two names is one stream, read in the pass's order.
def on_terminal(one_processor):
    pid, master = pty.fork()
    if pid == 0:
        if one_processor:
            os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
        os.execv(program("wendar"), [program("wendar"), "/dev/tty", "/dev/stdin", out])
    typed = b"".join(b"L%d\n" % i for i in range(40)) + b"\x04\x04"
    os.write(master, typed)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                if not os.read(master, 4096):
                    break
            except OSError:
                break
        finished, status = os.waitpid(pid, os.WNOHANG)
        if finished:
            break
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        return None
    if not finished:
        finished, status = os.waitpid(pid, 0)
    os.close(master)
    with open(out, "rb") as f:
        return os.waitstatus_to_exitcode(status), f.read()


cases += 1
expected = on_terminal(True)
for attempt in range(3):
    got = on_terminal(False)
    if got != expected:
        failures.append(f"wendar /dev/tty /dev/stdin: {got!r}, one processor: {expected!r}")
        break

for failure in failures:
    print("FAIL:", failure)
print(f"threads: {cases - len(failures)} of {cases} cases agree with one processor")
# The files of a failed case are kept to look at.
if failures:
    print("threads: the files are in", work)
else:
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
