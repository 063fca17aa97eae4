#!/usr/bin/env python3
"""The suite's benchmark: each job of the four programs timed side by side
with `cat` of the same input and with the tools people use for the same job,
on all the processors it was started on and on the first two and the first
one of them (taskset), against the build that reads and writes in the
pass's own thread; then a 1 KiB input and 1,000 of them through xargs,
where process start is all, a pipe that gives a few bytes a read, and peak
memory on small, large and
pathological inputs.

    python3 bench/run.py [--mib 256] [--runs 5] [--bin build/release]
                         [--serial build/serial] [--against DIR | --against-commit REV]
    python3 bench/run.py --pass [--mib 128] [--runs 7] [--rounds 3] [--against-commit REV]
    python3 bench/run.py --huge      # more than 4 GiB through each program
    python3 bench/run.py --small-files --runs 11   # 1,000 files of 1 KiB, alone

Runs alternate between the commands of a job and the medians are reported.
--pass times each program's pass alone over files held in memory instead
(bench/pass_speed.py). --against-commit builds an earlier commit of this
repository beside ours and sets it against ours. The data goes to /dev/shm
when there is one. A peer that is not installed is
left out with a note, and without GNU time (/usr/bin/time) no peak memory
is measured. Nothing here is part of the tests.
"""

import argparse
import io
import os
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

import pass_speed
from pass_speed import many

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def data_folder() -> str:
    # One folder a run: two runs at once must not share their data.
    name = "linewright-bench-%d" % os.getpid()
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        return os.path.join("/dev/shm", name)
    return os.path.join(ROOT, "bench", "data", name)


def pass_bench_for(source):
    """The newest bench/pass_bench.cc of this repository whose headers the
    tree in `source` has: the frame's headers have moved since the bench
    came in."""
    commits = subprocess.run(["git", "log", "--format=%H", "--", "bench/pass_bench.cc"],
                             cwd=ROOT, check=True, stdout=subprocess.PIPE,
                             text=True).stdout.split()
    for commit in commits:
        text = subprocess.run(["git", "show", commit + ":bench/pass_bench.cc"], cwd=ROOT,
                              check=True, stdout=subprocess.PIPE, text=True).stdout
        headers = [line.split('"')[1] for line in text.splitlines()
                   if line.startswith('#include "')]
        if all(os.path.exists(os.path.join(source, header)) for header in headers):
            return text
    sys.exit("benchmark: no version of bench/pass_bench.cc builds in " + source)


def build_commit(rev):
    """The release programs of commit `rev` of this repository and its
    pass_bench, built in build/against-REV from the commit's own tree; a
    tree from before the pass bench gets the newest version of the bench
    program whose headers it has."""
    commit = subprocess.run(["git", "rev-parse", "--short", rev], cwd=ROOT, check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    top = os.path.join(ROOT, "build", "against-" + commit)
    source = os.path.join(top, "source")
    folder = os.path.join(top, "build")
    if not os.path.exists(source):
        os.makedirs(source)
        archive = subprocess.run(["git", "archive", commit], cwd=ROOT, check=True,
                                 stdout=subprocess.PIPE).stdout
        with tarfile.open(fileobj=io.BytesIO(archive)) as tree:
            tree.extractall(source)
        if not os.path.exists(os.path.join(source, "bench", "CMakeLists.txt")):
            shutil.copy(os.path.join(ROOT, "bench", "CMakeLists.txt"),
                        os.path.join(source, "bench"))
            with open(os.path.join(source, "bench", "pass_bench.cc"), "w") as bench:
                bench.write(pass_bench_for(source))
            with open(os.path.join(source, "CMakeLists.txt"), "a") as cmake:
                cmake.write("\nadd_subdirectory(bench)\n")
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        subprocess.run(["cmake", "--preset", "release", "-B", folder, "-DLINEWRIGHT_BENCH=ON",
                        "-DLINEWRIGHT_MANUALS=OFF"], cwd=source, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder], check=True, stdout=subprocess.DEVNULL)
    return folder


GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def measured(argv):
    """argv run under GNU time, which reports the peak resident memory of the
    program itself (the kernel's figure for a child of this process would
    include this process's own memory), and the file it reports to."""
    if GNU_TIME is None:
        return argv, None
    report = tempfile.NamedTemporaryFile(prefix="linewright-rss-", delete=False)
    report.close()
    return [GNU_TIME, "-f", "%M", "-o", report.name] + argv, report.name


def mib(kib):
    """A peak resident size in MiB for the tables, "-" without GNU time."""
    return "-" if GNU_TIME is None else "%.1f" % (kib / 1024)


def no_time_note():
    if GNU_TIME is None:
        print("note: no GNU time (/usr/bin/time, Debian package time): peak memory not measured")


def peak_rss(report):
    """The peak resident KiB GNU time wrote, or 0 without it."""
    if report is None:
        return 0
    with open(report) as f:
        value = f.read().split()[-1]
    os.unlink(report)
    return int(value)


# The processors the benchmark was started on (taskset, a cgroup): the 2-CPU
# and 1-CPU columns take the first two and the first of them, never others.
ALLOWED = sorted(os.sched_getaffinity(0))
TWO_CPUS = (["taskset", "-c", "%d,%d" % (ALLOWED[0], ALLOWED[1])]
            if shutil.which("taskset") and len(ALLOWED) > 2 else None)
ONE_CPU = ["taskset", "-c", str(ALLOWED[0])] if TWO_CPUS else None


def processors():
    """The processors the benchmark may run on, as a taskset list (0-9,12)."""
    runs = []
    for cpu in ALLOWED:
        if runs and runs[-1][1] == cpu - 1:
            runs[-1][1] = cpu
        else:
            runs.append([cpu, cpu])
    return ",".join(str(a) if a == b else "%d-%d" % (a, b) for a, b in runs)


def machine_line():
    """The header's words on the machine: its processor, how many of its
    processors the benchmark may use and which, and where the pinned
    columns run."""
    text = "%s, %d processors (%s) of %d" % (cpu_name(), len(ALLOWED), processors(),
                                             os.cpu_count())
    if TWO_CPUS:
        text += "; 2 CPUs: %s, 1 CPU: %s" % (TWO_CPUS[2], ONE_CPU[2])
    return text


def run_once(argv, stdin_path=None, out_path=None, shell=False, pinned=None):
    """Runs one command, pinned by the taskset words `pinned` if given;
    returns (seconds, user seconds, system seconds, peak resident KiB, exit
    status)."""
    if shell:
        argv = ["sh", "-c", argv]
    if pinned:
        argv = pinned + argv
    argv, report = measured(argv)
    # Every command starts without a result file, so that none pays for
    # emptying the one before.
    names = [out_path] + [a.split("=", 1)[-1] for a in argv if isinstance(a, str)]
    for name in names:
        if name and os.path.basename(name) == "out" and os.path.exists(name):
            os.unlink(name)
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stdout = open(out_path, "wb") if out_path else subprocess.DEVNULL
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    for f in (stdin, stdout):
        if f not in (subprocess.DEVNULL, None):
            f.close()
    return (seconds, usage.ru_utime, usage.ru_stime, peak_rss(report),
            os.waitstatus_to_exitcode(status))


class Command:
    """A command of a job: how to run it and where its output goes."""

    def __init__(self, name, argv, stdin=None, stdout=None, shell=False, pinned=None):
        self.name, self.argv, self.stdin, self.stdout, self.shell = name, argv, stdin, stdout, shell
        self.pinned = pinned
        self.times, self.user, self.system = [], [], []
        self.rss = 0

    def on_two_cpus(self, name=None, argv=None):
        """The same command pinned to two processors."""
        return Command(name or self.name, argv or self.argv, self.stdin, self.stdout, self.shell,
                       pinned=TWO_CPUS)

    def on_one_cpu(self):
        """The same command pinned to one processor."""
        return Command(self.name, self.argv, self.stdin, self.stdout, self.shell, pinned=ONE_CPU)

    def run(self):
        seconds, user, system, rss, status = run_once(self.argv, self.stdin, self.stdout,
                                                      self.shell, self.pinned)
        if status != 0:
            sys.exit("benchmark: %s failed with status %d" % (self.name, status))
        self.times.append(seconds)
        self.user.append(user)
        self.system.append(system)
        self.rss = max(self.rss, rss)

    def median(self):
        return statistics.median(self.times)


def have(tool):
    return shutil.which(tool) is not None


# The many-pair jobs, each with the one-pair job of its program it is held to.
MANY = [("mosket 50 insertions", "mosket", "insert", "mosket 3 2"),
        ("mosket 50 deletions", "mosket", "delete", "mosket 3 -2"),
        ("mosket 50 mixed", "mosket", "mix", "mosket 3 2"),
        ("tarvin 50 insertions", "tarvin", "insert", "tarvin 2 1"),
        ("tarvin 50 deletions", "tarvin", "delete", "tarvin 2 -1"),
        ("tarvin 50 mixed", "tarvin", "mix", "tarvin 2 1")]


def jobs(bin_dir, data):
    csv = os.path.join(data, "data.csv")
    a = os.path.join(data, "a.txt")
    b = os.path.join(data, "b.txt")
    out = os.path.join(data, "out")
    cat_csv = Command("cat", ["cat", csv], stdout=out)
    cat_ab = Command("cat", ["cat", a, b], stdout=out)
    # The same bytes copied by read and write in 256 KiB blocks, in one
    # thread; cat may copy inside the kernel instead.
    dd_csv = Command("dd", ["dd", "if=" + csv, "of=" + out, "bs=256K", "status=none"])
    dd_ab = Command("dd", "dd if=%s bs=256K status=none; dd if=%s bs=256K status=none" % (a, b),
                    stdout=out, shell=True)
    awk = "awk" if have("awk") else None
    result = [
        ("prunel 2 3", ["prunel", "2", "3", csv, out], cat_csv, dd_csv,
         [("cut -b 2-4", ["cut", "-b", "2-4", csv]),
          ("awk substr", [awk, "{print substr($0,2,3)}", csv] if awk else None)]),
        ("mosket 3 -2", ["mosket", "3", "-2", csv, out], cat_csv, dd_csv,
         [("cut -b 3-4 --complement", ["cut", "-b", "3-4", "--complement", csv]),
          ("sed", ["sed", r"s/^\(..\)..//", csv])]),
        ("mosket 3 2", ["mosket", "3", "2", csv, out], cat_csv, dd_csv,
         [("sed", ["sed", "s/^../&  /", csv])]),
        ("wendar", ["wendar", a, b, out], cat_ab, dd_ab,
         [("paste -d '\\0'", ["paste", "-d", "\\0", a, b])]),
        ("tarvin 2 -1", ["tarvin", "2", "-1", csv, out], cat_csv, dd_csv,
         [("cut -d, -f2 --complement", ["cut", "-d,", "-f2", "--complement", csv]),
          ("mlr cut -x", ["mlr", "--csv", "--implicit-csv-header", "--headerless-csv-output",
                          "--allow-ragged-csv-input", "cut", "-x", "-f", "2", csv]
           if have("mlr") else None)]),
        ("tarvin 2 1", ["tarvin", "2", "1", csv, out], cat_csv, dd_csv,
         [("sed", ["sed", "s/,/,,/", csv])]),
    ]
    result += [(name, [program] + many(kind) + [csv, out], cat_csv, dd_csv, [])
               for name, program, kind, _ in MANY]
    # Exports with one long line (a blob, a long header, a notes column):
    # a line longer than a block costs only itself.
    long_csv = os.path.join(data, "long.csv")
    if not os.path.exists(long_csv):
        with open(long_csv, "wb") as target, open(csv, "rb") as source:
            target.write(b"x" * 300_000 + b"\r\n")
            shutil.copyfileobj(source, target, 1 << 20)
    result.append(("tarvin 2 1, a 300 KB line in front", ["tarvin", "2", "1", long_csv, out],
                   Command("cat", ["cat", long_csv], stdout=out),
                   Command("dd", ["dd", "if=" + long_csv, "of=" + out, "bs=256K", "status=none"]),
                   []))
    # tarvin on exports like real ones (bench/exports.py).
    exports = os.path.join(data, "exports.csv")
    cat_exports = Command("cat", ["cat", exports], stdout=out)
    dd_exports = Command("dd", ["dd", "if=" + exports, "of=" + out, "bs=256K", "status=none"])
    result += [("tarvin %s, exports" % job, ["tarvin"] + words + [exports, out], cat_exports,
                dd_exports, []) for job, words in pass_speed.TARVIN_JOBS[:4]]
    # Lines longer than a block, against lines of 4 KiB, the same bytes.
    for length, name in ((4 << 10, "4 KiB"), (1 << 20, "1 MiB")):
        lines = os.path.join(data, "lines-%d.txt" % length)
        if not os.path.exists(lines):
            write_lines(lines, os.path.getsize(csv), length)
        for job in LONG_LINE_JOBS:
            result.append(("%s, %s lines" % (job, name), job.split() + [lines, out],
                           Command("cat", ["cat", lines], stdout=out),
                           Command("dd", ["dd", "if=" + lines, "of=" + out, "bs=256K",
                                          "status=none"]), []))
    for job, words, cat, copy, peers in result:
        commands = [Command(name, argv, stdout=out) for name, argv in peers if argv]
        missing = [name for name, argv in peers if not argv]
        yield job, words, cat, copy, commands, missing


LONG_LINE_JOBS = ["mosket 3 2", "prunel 2 3", "tarvin 2 1"]


def write_lines(path, size, length):
    """`size` bytes of CR LF lines of `length` bytes, of fields and blanks."""
    pattern = (b"abc,de fgh,'i j',\"k,l\",mnop " * (length // 16 + 1))
    with open(path, "wb") as f:
        line = pattern[:length - 2] + b"\r\n"
        for _ in range(size // length):
            f.write(line)


def batch(options, data):
    """Many large files at once, as the README's xargs recipe runs them: 30
    files of 64 MiB, as many runs at a time as processors (or
    --batch-at-once), against cat run the same way (each through `sh -c`,
    so that both pay one shell a file). Each run then has about one
    processor, as on a busy machine. Beside them, dd's plain loop of 256 KiB
    reads and writes, the least a program that sees the bytes pays, and the
    serial build's runs, all in one thread: the first runs of a batch see an
    idle machine and take threads (bench/FIGURES.md, many runs at once);
    and the --against build's."""
    folder = os.path.join(data, "batch")
    os.makedirs(folder, exist_ok=True)
    size = options.batch_mib << 20
    names = []
    with open(os.path.join(data, "data.csv"), "rb") as source:
        for i in range(options.batch_files):
            piece = source.read(size)
            if len(piece) < size:
                source.seek(0)
                piece += source.read(size - len(piece))
            name = os.path.join(folder, "%02d.csv" % i)
            with open(name, "wb") as f:
                f.write(piece)
            names.append(name)
    listing = os.path.join(data, "batch.list")
    with open(listing, "wb") as f:
        f.write(b"".join(os.fsencode(n) + b"\0" for n in names))
    runs = str(options.batch_at_once or len(os.sched_getaffinity(0)))

    def through_xargs(command):
        return ["xargs", "-0", "-P", runs, "-I{}", "sh", "-c", 'exec %s "$1" "$1.out"' % command,
                "sh", "{}"]

    groups = [[("cat", ["xargs", "-0", "-P", runs, "-I{}", "sh", "-c",
                        'exec cat "$1" > "$1.out"', "sh", "{}"]),
               ("dd bs=256K", ["xargs", "-0", "-P", runs, "-I{}", "sh", "-c",
                               'exec dd if="$1" of="$1.out" bs=256K status=none', "sh", "{}"])]]
    for job in ("tarvin 2 1", "tarvin 2 -1", "mosket 3 2", "prunel 2 3"):
        words = job.split()
        group = [(job, through_xargs(os.path.join(options.bin, words[0]) + " " +
                                     " ".join(words[1:])))]
        for build, build_dir in (("serial", options.serial), ("against", options.against)):
            if build_dir:
                group.append(("%s, %s" % (job, build),
                              through_xargs(os.path.join(build_dir, words[0]) + " " +
                                            " ".join(words[1:]))))
        groups.append(group)
    times = {name: [] for group in groups for name, _ in group}

    def run_batch(argv):
        for name_out in names:
            if os.path.exists(name_out + ".out"):
                os.unlink(name_out + ".out")
        with open(listing, "rb") as names_in:
            start = time.perf_counter()
            subprocess.run(argv, stdin=names_in, stdout=subprocess.DEVNULL, check=True)
            return time.perf_counter() - start

    for _ in range(options.runs):
        for group in groups:
            # The first batch after another job's ran up to twice as long,
            # whichever build took that place (bench/FIGURES.md, many runs
            # at once): one batch of the group's first job, untimed, first.
            run_batch(group[0][1])
            for name, argv in group:
                times[name].append(run_batch(argv))
    print_against_cat("%d files of %d MiB through xargs -P %s, %d runs"
                      % (len(names), options.batch_mib, runs, options.runs), times)
    shutil.rmtree(folder, ignore_errors=True)
    os.unlink(listing)


def print_against_cat(title, times):
    """A table of the median of each command's `times`, and its ratio to
    cat's, in the order they were run; beside it the median and middle half
    of the ratios run by run (each run's time over cat's in the same round),
    which a machine's drift from minute to minute moves less."""
    cat = statistics.median(times["cat"])
    print()
    print("| %s | median (s) | / cat | / cat run by run (middle half) |" % title)
    print("|---|---|---|---|")
    for name, runs in times.items():
        median = statistics.median(runs)
        ratios = sorted(a / b for a, b in zip(runs, times["cat"]))
        print("| %s | %.3f | %.2f | %.2f (%.2f to %.2f) |"
              % (name, median, median / cat, statistics.median(ratios),
                 ratios[len(ratios) // 4], ratios[(3 * len(ratios)) // 4]))


def ours(folder, words):
    return [os.path.join(folder, words[0])] + words[1:]


def speed(options, data):
    rows = []
    notes = []
    for job, words, cat, copy, peers, missing in jobs(options.bin, data):
        our = Command("ours", ours(options.bin, words))
        commands = [our, cat, copy] + peers
        pinned = {}
        if TWO_CPUS:
            pinned = {"ours": our.on_two_cpus(), "cat": cat.on_two_cpus()}
            if options.serial:
                pinned["serial"] = our.on_two_cpus("serial", ours(options.serial, words))
        against = Command("against", ours(options.against, words)) if options.against else None
        if TWO_CPUS and against:
            pinned["against"] = against.on_two_cpus()
        if ONE_CPU:
            pinned["ours, 1 CPU"] = our.on_one_cpu()
            pinned["cat, 1 CPU"] = cat.on_one_cpu()
        commands += list(pinned.values()) + ([against] if against else [])
        for command in commands:
            command.times, command.user, command.system = [], [], []
        # Every run of the job's commands in turn, so that a slow moment of
        # the machine falls on all of them alike.
        for _ in range(options.runs):
            for command in commands:
                command.run()
        rows.append((job, our, cat, copy, peers, pinned, against))
        notes += ["%s: %s is not installed, left out" % (job, name) for name in missing]
    print("| job | ours (s) | user (s) | system (s) | cat (s) | ours / cat "
          "| 2 CPUs: ours / cat | 1 CPU: ours / cat | 2 CPUs: ours / serial "
          "| ours / read+write copy "
          "| peers: time (s), peer / ours | peak RSS (MiB) |%s" %
          (" ours / against | 2 CPUs: ours / against |" if options.against else ""))
    print("|---|---|---|---|---|---|---|---|---|---|---|---|%s" %
          ("---|---|" if options.against else ""))
    medians = {}
    to_cat = {}
    for job, our, cat, copy, peers, pinned, against in rows:
        medians[job] = our.median()
        to_cat[job] = our.median() / cat.median()
        peer_text = "; ".join("%s %.3f (%.1fx)" % (p.name, p.median(), p.median() / our.median())
                              for p in peers)
        two = "%.2f" % (pinned["ours"].median() / pinned["cat"].median()) if pinned else "-"
        one = ("%.2f" % (pinned["ours, 1 CPU"].median() / pinned["cat, 1 CPU"].median())
               if pinned else "-")
        serial = ("%.2f" % (pinned["ours"].median() / pinned["serial"].median())
                  if "serial" in pinned else "-")
        print("| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %s | %s | %s | %.2f | %s | %s |%s" % (
            job, our.median(), statistics.median(our.user), statistics.median(our.system),
            cat.median(), our.median() / cat.median(), two, one, serial,
            our.median() / copy.median(), peer_text or "-", mib(our.rss),
            " %.2f | %s |" % (our.median() / against.median(),
                              "%.2f" % (pinned["ours"].median() / pinned["against"].median())
                              if "against" in pinned else "-") if against else ""))
    print()
    print("| many pairs | time / the one-pair job |")
    print("|---|---|")
    for name, _, _, single in MANY:
        print("| %s | %.2f (against %s) |" % (name, medians[name] / medians[single], single))
    print("| tarvin 2 1, a 300 KB line in front | %.2f (against tarvin 2 1) |"
          % (medians["tarvin 2 1, a 300 KB line in front"] / medians["tarvin 2 1"]))
    # Against cat of each file: cat itself takes longer over one than the
    # other.
    for job in LONG_LINE_JOBS:
        print("| %s, 1 MiB lines | %.2f of cat against 4 KiB lines' %.2f |"
              % (job, to_cat[job + ", 1 MiB lines"], to_cat[job + ", 4 KiB lines"]))
    for note in notes:
        print("note:", note)


def small_input(options, data):
    """A 1 KiB input, where process start is all: 200 alternating runs of
    each build, as the order of runs alone moves such short times."""
    small = os.path.join(data, "tiny.csv")
    with open(os.path.join(data, "data.csv"), "rb") as source, open(small, "wb") as target:
        target.write(source.read(1024))
    out = os.path.join(data, "out")
    folders = [("ours", options.bin)] + ([("serial", options.serial)] if options.serial else []) \
        + ([("against", options.against)] if options.against else [])
    times = {name: [] for name, _ in folders}
    for _ in range(200):
        for name, folder in folders:
            start = time.perf_counter()
            subprocess.run(ours(folder, ["tarvin", "2", "-1", small, out]), check=True,
                           stdout=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
    print()
    print("| tarvin 2 -1 on 1 KiB, 200 runs | median (ms) |")
    print("|---|---|")
    for name, _ in folders:
        print("| %s | %.2f |" % (name, statistics.median(times[name]) * 1000))


def trickle(options, data):
    """A pipe that gives a few bytes a read, as a slow writer's does: mosket
    3 2 on 3 MiB, every read cut to 1 or 64 bytes by the tests' fault
    library, against the build that reads in the pass's own thread."""
    if not os.path.exists(options.faults) or not options.serial:
        print("\nnote: no fault library (%s) or serial build: no trickling pipe" % options.faults)
        return
    part = os.path.join(data, "part.csv")
    with open(os.path.join(data, "data.csv"), "rb") as source, open(part, "wb") as target:
        target.write(source.read(3 << 20))
    out = os.path.join(data, "out")
    print()
    print("| mosket 3 2, 3 MiB from a pipe | ours (s) | serial (s) | ours / serial |")
    print("|---|---|---|---|")
    for most in (1, 64):
        env = "LD_PRELOAD=%s LINEWRIGHT_FAULT_READ_MOST=%d" % (options.faults, most)
        commands = [Command(name, "cat %s | env %s %s 3 2 /dev/stdin %s" % (
            part, env, os.path.join(folder, "mosket"), out), shell=True)
            for name, folder in (("ours", options.bin), ("serial", options.serial))]
        for _ in range(options.runs):
            for command in commands:
                command.run()
        print("| reads of at most %d bytes | %.3f | %.3f | %.2f |" % (
            most, commands[0].median(), commands[1].median(),
            commands[0].median() / commands[1].median()))
def small_files(options, data):
    """1,000 files of 1 KiB through xargs, one run for each file, where the
    start of each process is all: ours against cat, each reading the file
    and writing it (or its result) to /dev/null, pinned to one processor,
    alternating."""
    folder = os.path.join(data, "small-files")
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(1000):
        name = os.path.join(folder, "%04d.csv" % i)
        text = b"".join(b'%d,"Name, %d",x%d,%d\r\n' % (i, j, j, i * j) for j in range(64))
        with open(name, "wb") as f:
            f.write(text[:1024])
        names.append(name)
    listing = os.path.join(data, "small-files.list")
    with open(listing, "wb") as f:
        f.write(b"".join(os.fsencode(n) + b"\0" for n in names))
    pin = ["taskset", "-c", str(max(os.sched_getaffinity(0)))] if have("taskset") else []
    commands = [("ours", ["xargs", "-0", "-I{}", os.path.join(options.bin, "tarvin"), "2", "-1",
                          "{}", "/dev/null"]),
                ("cat", ["xargs", "-0", "-I{}", "cat", "{}"])]
    if options.against:
        commands.append(("against", ["xargs", "-0", "-I{}",
                                     os.path.join(options.against, "tarvin"), "2", "-1", "{}",
                                     "/dev/null"]))
    times = {name: [] for name, _ in commands}
    for _ in range(options.runs):
        for name, argv in commands:
            with open(listing, "rb") as names_in:
                start = time.perf_counter()
                subprocess.run(pin + argv, stdin=names_in, stdout=subprocess.DEVNULL, check=True)
                times[name].append(time.perf_counter() - start)
    print_against_cat("1,000 files of 1 KiB through xargs%s, %d runs"
                      % (", on one processor" if pin else "", options.runs), times)
    shutil.rmtree(folder, ignore_errors=True)
    os.unlink(listing)


def piped_rss(argv, feeder):
    """Peak resident KiB of argv reading /dev/stdin from a shell feeder."""
    command, report = measured(argv)
    feed = subprocess.Popen(feeder, shell=True, stdout=subprocess.PIPE)
    process = subprocess.Popen(command, stdin=feed.stdout, stdout=subprocess.DEVNULL)
    feed.stdout.close()
    status = process.wait()
    feed.wait()
    if status != 0:
        sys.exit("benchmark: %s failed" % " ".join(argv))
    return peak_rss(report)


def memory(bin_dir, data):
    csv = os.path.join(data, "data.csv")
    small = os.path.join(data, "small.csv")
    with open(csv, "rb") as source, open(small, "wb") as target:
        target.write(source.read(1 << 20))
    out = os.path.join(data, "out")
    size = os.path.getsize(csv)
    copies = max(1, (1 << 30) // size)
    big_feed = "cat " + " ".join([csv] * copies)
    print()
    print("| program | peak RSS, 1 MiB input (MiB) | peak RSS, %d MiB input from a pipe (MiB) |"
          % (copies * size >> 20))
    print("|---|---|---|")
    for program, args in [("tarvin", ["2", "-1"]), ("mosket", ["3", "-2"]),
                          ("prunel", ["2", "3"]), ("wendar", None)]:
        exe = os.path.join(bin_dir, program)
        if args is None:
            argv_small = [exe, small, small, out]
            argv_big = [exe, "/dev/stdin", small, out]
        else:
            argv_small = [exe, *args, small, out]
            argv_big = [exe, *args, "/dev/stdin", out]
        rss_small = run_once(argv_small)[3]
        rss_big = piped_rss(argv_big, big_feed)
        print("| %s | %s | %s |" % (program, mib(rss_small), mib(rss_big)))
    field = "printf \"'\"; head -c 268435456 /dev/zero | tr '\\0' x"
    for args in (["2", "-1"], ["1", "1"]):
        rss = piped_rss([os.path.join(bin_dir, "tarvin"), *args, "/dev/stdin", out], field)
        print("| tarvin %s, one field of 256 MiB (an apostrophe, no line end) | | %s |"
              % (" ".join(args), mib(rss)))


def huge(bin_dir):
    """More than 4 GiB through each program from a pipe: the result's size
    must be exact and memory flat, so no 32-bit count hides anywhere."""
    lines = 450_000_000  # of "abc,def,ghi\n", 12 bytes: 5.4 GB
    feeder = "yes abc,def,ghi | head -n %d" % lines
    cases = [
        ("tarvin", ["2", "-1"], 8 * lines),   # abc,ghi\n
        ("mosket", ["2", "-1"], 11 * lines),  # ac,def,ghi\n
        ("prunel", ["1", "3"], 4 * lines),    # abc\n
        ("wendar", None, 23 * lines),         # abc,def,ghiabc,def,ghi\n
    ]
    failed = False
    print("| program | input (bytes) | result (bytes) | expected | peak RSS (MiB) | seconds |")
    print("|---|---|---|---|---|---|")
    for program, args, expected in cases:
        counter = subprocess.Popen(["wc", "-c"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        feeds = [subprocess.Popen(feeder, shell=True, stdout=subprocess.PIPE)
                 for _ in range(2 if args is None else 1)]
        inputs = ["/dev/fd/%d" % f.stdout.fileno() for f in feeds]
        result = "/dev/fd/%d" % counter.stdin.fileno()
        argv = [os.path.join(bin_dir, program)] + (inputs if args is None else args + inputs)
        argv.append(result)
        command, report = measured(argv)
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                   pass_fds=[f.stdout.fileno() for f in feeds] +
                                   [counter.stdin.fileno()])
        for f in feeds:
            f.stdout.close()
        counter.stdin.close()
        status = process.wait()
        seconds = time.perf_counter() - start
        got = int(counter.stdout.read().split()[0])
        counter.wait()
        for f in feeds:
            f.wait()
        ok = status == 0 and got == expected
        failed |= not ok
        print("| %s | %d | %d | %d%s | %s | %.1f |" % (
            program, 12 * lines, got, expected, "" if ok else " FAILED", mib(peak_rss(report)),
            seconds))
    return not failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, help="size of the CSV inputs (256, 128 with --pass)")
    parser.add_argument("--runs", type=int, help="runs of each command (5; with --pass, each "
                        "figure the best of 7)")
    parser.add_argument("--pass", dest="in_memory", action="store_true",
                        help="each program's pass alone over files in memory")
    parser.add_argument("--rounds", type=int, default=3,
                        help="--pass: rounds of the builds in turn, the best one taken")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release"),
                        help="folder of the built programs")
    parser.add_argument("--serial", default=os.path.join(ROOT, "build", "serial"),
                        help="folder of the programs built to read and write in the pass's "
                        "own thread (built when it is the default and missing)")
    parser.add_argument("--against", help="folder of other builds to set beside ours "
                        "(a build without hardening, an earlier version)")
    parser.add_argument("--faults", default=os.path.join(ROOT, "build", "dev", "tests",
                                                         "liblinewright_faults.so"),
                        help="the tests' fault library, for a pipe that gives a few bytes a "
                        "read")
    parser.add_argument("--against-commit", metavar="REV",
                        help="build commit REV of this repository and set it beside ours")
    parser.add_argument("--huge", action="store_true", help="the 4 GiB check instead")
    parser.add_argument("--batch-files", type=int, default=30,
                        help="files of the batch job (30)")
    parser.add_argument("--batch-mib", type=int, default=64,
                        help="size of each file of the batch job (64)")
    parser.add_argument("--batch-at-once", type=int, metavar="N",
                        help="runs of the batch job at a time (as many as processors)")
    parser.add_argument("--batch", action="store_true", help="only the batch job")
    parser.add_argument("--small-files", action="store_true",
                        help="only the job of 1,000 files of 1 KiB through xargs")
    options = parser.parse_args()
    options.mib = options.mib or (128 if options.in_memory else 256)
    options.runs = options.runs or (7 if options.in_memory else 5)
    for folder, preset in ((options.bin, "release"), (options.serial, "serial")):
        if folder == os.path.join(ROOT, "build", preset):
            if os.path.exists(os.path.join(folder, "build.ninja")):
                subprocess.run(["cmake", "--build", folder], check=True, stdout=subprocess.DEVNULL)
            else:
                subprocess.run(["cmake", "--workflow", "--preset", preset], cwd=ROOT, check=True,
                               stdout=subprocess.DEVNULL)
    against_bench = None
    if options.against_commit:
        options.against = build_commit(options.against_commit)
        against_bench = os.path.join(options.against, "bench", "pass_bench")
    if not os.path.exists(os.path.join(options.serial, "tarvin")):
        options.serial = None
    if options.huge:
        no_time_note()
        sys.exit(0 if huge(options.bin) else 1)
    data = data_folder()
    if options.small_files:
        os.makedirs(data, exist_ok=True)
        small_files(options, data)
        return
    if options.batch:
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data,
                        str(options.mib)], check=True, stdout=subprocess.DEVNULL)
        batch(options, data)
        shutil.rmtree(data, ignore_errors=True)
        return
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data,
                    str(options.mib)], check=True)
    if options.in_memory:
        print("machine: %s; data in %s, %d MiB CSVs, two %d MiB text files; each "
              "figure the best of %d rounds of %d runs%s" % (
                  machine_line(), data, options.mib, options.mib // 2,
                  options.rounds, options.runs,
                  "; against " + options.against_commit if options.against_commit else ""))
        print()
        ok = pass_speed.run(options, data, against_bench)
        shutil.rmtree(data, ignore_errors=True)
        sys.exit(0 if ok else 1)
    print("machine: %s; data in %s, %d MiB CSV, two %d MiB text files; median of %d runs"
          % (machine_line(), data, options.mib, options.mib // 2, options.runs))
    if not TWO_CPUS:
        print("note: no taskset, or two processors or fewer to run on: no 2-CPU or 1-CPU columns")
    no_time_note()
    print()
    speed(options, data)
    small_input(options, data)
    trickle(options, data)
    small_files(options, data)
    batch(options, data)
    memory(options.bin, data)
    shutil.rmtree(data, ignore_errors=True)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


if __name__ == "__main__":
    main()
