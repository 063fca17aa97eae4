"""Random runs of the four programs, each run by several builds in turn,
which must agree on every byte: the result, standard output, standard
error and the exit status. Builds to hold side by side: the threaded
release and the serial preset (reads and writes in the pass's thread), or
a commit and the one before it.

    python3 scripts/builds_agree.py [--seed N] [--cases N] [--workers N]
        [--cpus 9,10,11,12,13,14] [--seconds S] FAULT_LIBRARY NAME=BIN_DIR...

The first build is the one the others are held to. Each case draws an input
(quoted and bare fields, long lines and fields, runs of blank lines, CR, LF,
Ctrl-Z and quotes put at 256 KiB block edges and 64-byte windows), a program
and its edit pairs, a source (a file, a pipe fed in chunks, a file as
standard input), a fault of tests/faults/faults.cc (a read that fails at an
offset, short reads, short writes, a thread that cannot start), a result (a
file, /dev/full, a size limit, a broken pipe, standard error, the input
itself), limits on memory and open files, a small /tmp for tarvin's long
fields (as root, in a mount namespace of its own) and the processors the run
may use, taken from --cpus. A case where builds differ is printed and its
files kept.
"""

import argparse
import json
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

BLOCK = 256 * 1024

parser = argparse.ArgumentParser()
parser.add_argument("--seed", type=int, default=1)
parser.add_argument("--cases", type=int, default=1000)
parser.add_argument("--workers", type=int, default=2)
parser.add_argument("--cpus", default=",".join(str(c) for c in sorted(os.sched_getaffinity(0))))
parser.add_argument("--seconds", type=float, default=1e9)
# A result is read into memory, once for each build: 50 pairs of 32767
# insertions make a result of gigabytes from a few lines.
parser.add_argument("--most-result", type=int, default=64 << 20)
parser.add_argument("library")
parser.add_argument("builds", nargs="+")
options = parser.parse_args()
# Each run starts in a folder of its own: the builds and the library are
# taken from here.
builds = {name: os.path.abspath(folder)
          for name, folder in (build.split("=", 1) for build in options.builds)}
options.library = os.path.abspath(options.library)
reference = options.builds[0].split("=", 1)[0]
pool = [int(cpu) for cpu in options.cpus.split(",")]
root = tempfile.mkdtemp(prefix="builds-agree-")
# The folder stays in sight when a run covers /tmp with a tmpfs of its own.
# (mount -c: the name of the open folder is not resolved to the covered one.)
SMALL_TMP = ('exec 3<"$1" && mount -t tmpfs -o "$0" tmpfs /tmp && mkdir -p "$1" && '
             'mount -c --bind /proc/self/fd/3 "$1" && exec 3<&- && shift && exec "$@"')
can_mount = os.geteuid() == 0 and shutil.which("unshare") is not None
lock = threading.Lock()
# A child forked by one worker while another holds a FIFO open would keep
# it open for a moment: the runs start one at a time.
starting = threading.Lock()
counts = {"cases": 0, "runs": 0, "differ": 0}


def edges(rng, size):
    """Offsets at and beside block edges and 64-byte windows."""
    found = [rng.randint(1, max(1, size // BLOCK)) * BLOCK + rng.randint(-3, 3)
             for _ in range(rng.randint(0, 6))]
    found += [rng.randrange(max(1, size // 64)) * 64 + rng.randint(-2, 1)
              for _ in range(rng.randint(0, 6))]
    return [offset for offset in found if 0 <= offset < size]


def make_input(rng):
    kind = rng.choice(["csv", "csv", "quotes", "long", "text", "binary", "tiny"])
    size = rng.choice([0, 1, 10, 300, 5000, 70000, BLOCK, BLOCK + 1, 600000, 1048577, 1100000,
                       1600000, 2300000, 3000000])
    if kind == "tiny":
        size = rng.randint(0, 40)
    fields = [b"abc", b'"x,y"', b"'it''s'", b"O'Neil", b"", b"12345", b'"a ""b"" c"', b"'", b'"',
              b'q"r', b",", b"\xff", b"\x00"]
    ends = [b"\r\n", b"\r\n", b"\n", b"\r", b"\n\r", b""]
    out = bytearray()
    while len(out) < size:
        if kind in ("csv", "quotes", "tiny"):
            choices = fields + ([b"'"] * 4 + [b'"'] * 4 if kind == "quotes" else [])
            line = b",".join(rng.choice(choices) for _ in range(rng.randint(1, 14)))
            if rng.randrange(40) == 0:
                line += b"z" * rng.choice([200, 255, 256, 257, 1000, 70000, 300000])
            out += line + rng.choice(ends)
        elif kind == "long":
            out += rng.choice([b"x" * rng.randint(1, 400000), b"\r", b",", b"'", b'"', b"a,b,c"])
            if rng.randrange(5) == 0:
                out += rng.choice(ends)
        elif kind == "text":
            out += b"t" * rng.randint(0, 120) + rng.choice(ends)
            # Blank lines by the tens and thousands between lines, now and
            # then: more line ends in a row than a 64-byte window holds.
            if rng.randrange(30) == 0:
                out += rng.choice(ends[:4]) * rng.choice([33, 40, 65, 200, 60000])
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randint(1, 200)))
    out = out[:size]
    for offset in edges(rng, len(out)):
        out[offset] = rng.choice(b"\r\n,'\"\x1a")
    if rng.randrange(6) == 0 and out:
        out[rng.randrange(len(out))] = 0x1A
    return bytes(out)


def make_command(rng, a, b):
    program = rng.choice(["tarvin", "tarvin", "mosket", "prunel", "wendar"])
    if program == "wendar":
        return program, [a, b]
    if program == "prunel":
        first = rng.choice([1, 2, 3, -1, 5, 200, 20000, 32767, -32768])
        return program, [str(first), str(rng.choice([1, 3, 10, -2, 30000, 32767])), a]
    words = []
    for i in range(rng.choice([1, 1, 2, 3, 50])):
        if i == 0:
            words += [str(rng.choice([1, 2, 3, 4, -1, 32767])),
                      str(rng.choice([1, 2, -1, -2, 3, -32768]))]
        else:
            words += [str(rng.choice([0, 1, 2, 3, 4, 7, 100, 32767, -1, -32768])),
                      str(rng.choice([1, 2, -1, -2, -3, 0, 5, 300, 32767, -32768]))]
    return program, words + [a]


def run(directory, words, case, cpus):
    """One run: (status, standard output, standard error, result)."""
    environment = dict(os.environ, LD_PRELOAD=options.library, **case["env"])
    out = os.path.join(directory, "out")
    if os.path.exists(out):
        os.unlink(out)

    def prepare():
        os.sched_setaffinity(0, cpus)
        file_size = min(case.get("file_size", options.most_result), options.most_result)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
        for limit, name in ((resource.RLIMIT_NOFILE, "files"), (resource.RLIMIT_AS, "memory")):
            if case.get(name) is not None:
                resource.setrlimit(limit, (case[name], case[name]))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

    if case.get("small_tmp"):
        words = ["unshare", "-m", "sh", "-c", SMALL_TMP, case["small_tmp"], root] + words
    stdin, feeding = subprocess.DEVNULL, None
    if case["source"] == "redirect":
        stdin = open(os.path.join(directory, "a"), "rb")
    elif case["source"] == "pipe":
        stdin, feeding = os.pipe()
    stdout = subprocess.PIPE
    fifo = os.path.join(directory, "fifo")
    if case["sink"] == "fifo":
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
    if case["sink"] == "closed":
        reading_end, stdout = os.pipe()
        os.close(reading_end)
    with starting:
        child = subprocess.Popen(words, env=environment, preexec_fn=prepare, stdin=stdin,
                                 stdout=stdout, stderr=subprocess.PIPE, cwd=directory)
        if case["sink"] == "fifo":
            # A reader that has gone before the first byte of the result
            # comes: the input is fed only after it has gone.
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            time.sleep(0.15)
            os.close(reader)
    if case["sink"] == "closed":
        os.close(stdout)
    feeder = None
    if feeding is not None:
        os.close(stdin)
        data = open(os.path.join(directory, "a"), "rb").read()

        def feed():
            try:
                chunk = case.get("chunk") or len(data) or 1
                for i in range(0, len(data), chunk):
                    view = memoryview(data)[i:i + chunk]
                    while view:
                        view = view[os.write(feeding, view):]
                    if case.get("pause"):
                        time.sleep(case["pause"])
            except OSError:
                pass
            os.close(feeding)

        feeder = threading.Thread(target=feed)
        feeder.start()
    try:
        if case.get("head") is not None:
            got = b""
            while len(got) < case["head"]:
                piece = child.stdout.read1(case["head"] - len(got))
                if not piece:
                    break
                got += piece
            child.stdout.close()
            output, errors = got, child.stderr.read()
            child.wait(timeout=120)
        else:
            output, errors = child.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        child.kill()
        output, errors = b"", b"[still running after 120 s]"
        child.wait()
    if feeder:
        feeder.join()
    if hasattr(stdin, "close"):
        stdin.close()
    result_file = case.get("result_file", out)
    result = open(result_file, "rb").read() if os.path.isfile(result_file) else None
    return child.returncode, output or b"", errors, result


def broken_pipe(got):
    """True when the run ended by SIGPIPE and wrote no message."""
    return got[0] == -signal.SIGPIPE and not got[2]


def one(i):
    if time.time() > deadline:
        return
    rng = random.Random(options.seed * 1000003 + i)
    directory = os.path.join(root, str(i))
    os.makedirs(directory)
    a_bytes = make_input(rng)
    b_bytes = make_input(rng) if rng.randrange(2) else a_bytes[:rng.randint(0, len(a_bytes))]
    a, b = os.path.join(directory, "a"), os.path.join(directory, "b")
    open(a, "wb").write(a_bytes)
    open(b, "wb").write(b_bytes)
    case = {"env": {}, "source": rng.choice(["file", "file", "pipe", "redirect"]), "sink": "file"}
    a_word = a if case["source"] == "file" else "/dev/stdin"
    if case["source"] == "pipe" and rng.randrange(3) == 0:
        case["chunk"] = rng.choice([1, 63, 64, 65, 4096, BLOCK - 1, BLOCK, 100000])
        if len(a_bytes) > 200000:
            case["chunk"] = max(case["chunk"], 4096)
        elif rng.randrange(3) == 0:
            case["chunk"], case["pause"] = max(case["chunk"], 1000), 0.001
    # One file named twice, now and then. One pipe named twice is left out:
    # how its lines pair depends on how the writer's chunks arrive, in any
    # build.
    twice = rng.randrange(10) == 0 and case["source"] != "pipe"
    program, words = make_command(rng, a_word, a_word if twice else b)
    fault = rng.randrange(10)
    size = len(a_bytes)
    if fault <= 2 and size:
        offset = (rng.randint(0, size // BLOCK) * BLOCK + rng.randint(-2, 2) if rng.randrange(3)
                  else rng.randrange(size + 1))
        case["env"]["LINEWRIGHT_FAULT_READ_AT"] = str(max(0, min(size + 1, offset)))
    elif fault == 3:
        most = rng.choice([1, 7, 63, 64, 65, 4096, 100000, BLOCK - 1])
        case["env"]["LINEWRIGHT_FAULT_READ_MOST"] = str(4096 if most < 64 and size > 300000 else most)
    elif fault == 4:
        case["env"]["LINEWRIGHT_FAULT_THREAD"] = f"{rng.randint(1, 7)}:{rng.choice([0, 0, 5])}"
    elif fault == 5:
        most = rng.choice([1, 7, 4095, 4096, 100000])
        case["env"]["LINEWRIGHT_FAULT_WRITE_MOST"] = str(4096 if most < 4095 and size > 300000 else most)
    result = "out"
    sink = rng.randrange(14)
    if sink == 0:
        result = "/dev/full"
        case["sink"] = "device"
    elif sink == 1:
        case["file_size"] = rng.choice([0, 1, 4096, BLOCK, BLOCK + 1, 300000, 1000000, 1310720])
    elif sink == 2:
        # Where the reader goes away is a matter of timing: only the
        # message is held to the reference's. A reader gone before the run
        # starts is the closed sink's.
        result, case["sink"] = "/dev/stdout", "head"
        case["head"] = rng.choice([10, 100, 70000, BLOCK, 1000000])
    elif sink == 3 and program == "tarvin" and can_mount:
        case["small_tmp"] = rng.choice(["size=64k", "size=300k", "size=50m,nr_inodes=3"])
    elif sink == 4:
        case["memory"] = rng.choice([7000, 8000, 9000, 12000, 20000]) * 1024
    elif sink == 5 and case["source"] == "file":
        result, case["sink"], case["result_file"] = a, "input", a
    elif sink == 6:
        result, case["sink"] = "/dev/stdout", "closed"
    elif sink == 7 and case["source"] == "pipe":
        result, case["sink"] = "fifo", "fifo"
    elif sink == 8:
        case["files"] = rng.randint(5, 12)
    elif sink == 9 and len(words) <= 7 and all(abs(int(word)) <= 3 for word in words[:-1]
                                               if word.lstrip("-").isdigit()):
        # A pipe takes no size limit: only edits that write a few times
        # their input.
        result, case["sink"] = "/dev/stderr", "device"
    elif sink == 10 and case["source"] == "file":
        os.link(a, os.path.join(directory, "link"))
        result, case["sink"], case["result_file"] = "link", "input", a
    cpus = set(rng.sample(pool, min(len(pool), rng.choice([1, 2, 3, 4, 6, 6, 7]))))
    runs = {}
    for name, bin_dir in builds.items():
        if case["sink"] == "input":
            open(a, "wb").write(a_bytes)
        runs[name] = run(directory, [os.path.join(bin_dir, program)] + words + [result], case, cpus)
    differ = []
    for name, got in runs.items():
        expected = runs[reference]
        if case["sink"] == "head" and "LINEWRIGHT_FAULT_READ_AT" in case["env"] and (
                broken_pipe(got) or broken_pipe(expected)):
            # The read that fails and the reader that goes away race: a run
            # the broken pipe ends before it reads that far says nothing,
            # in any build.
            continue
        if case["sink"] == "head":
            got, expected = got[2], expected[2]
        if got != expected:
            differ.append(name)
    with lock:
        counts["cases"] += 1
        counts["runs"] += len(runs)
        if differ:
            counts["differ"] += 1
            shown = {name: [got[0], got[1][-100:].decode(errors="replace"),
                            got[2][-300:].decode(errors="replace"),
                            None if got[3] is None else len(got[3])] for name, got in runs.items()}
            print("DIFFER", json.dumps({"case": i, "directory": directory, "program": program,
                                        "words": words, "result": result, "how": case,
                                        "cpus": sorted(cpus), "differ": differ, "runs": shown}),
                  flush=True)
    if not differ:
        shutil.rmtree(directory, ignore_errors=True)


deadline = time.time() + options.seconds
with ThreadPoolExecutor(options.workers) as executor:
    list(executor.map(one, range(options.cases)))
print(f"builds_agree: {counts['cases']} cases, {counts['runs']} runs, {counts['differ']} where "
      f"the builds differ (seed {options.seed}, builds {', '.join(builds)})")
if counts["differ"] == 0:
    shutil.rmtree(root, ignore_errors=True)
sys.exit(1 if counts["differ"] else 0)
