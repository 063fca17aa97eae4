#!/usr/bin/env python3
"""The suite's benchmark: each job of the four programs timed side by side
with `cat` of the same input and with the tools people use for the same job,
then peak memory on small, large and pathological inputs.

    python3 bench/run.py [--mib 256] [--runs 5] [--bin build/release]
    python3 bench/run.py --huge      # more than 4 GiB through each program

Runs alternate between the commands of a job and the medians are reported.
The data goes to /dev/shm when there is one. A peer that is not installed is
left out with a note. Nothing here is part of the tests.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def data_folder() -> str:
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        return "/dev/shm/linewright-bench"
    return os.path.join(ROOT, "bench", "data")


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


def peak_rss(report):
    """The peak resident KiB GNU time wrote, or 0 without it."""
    if report is None:
        return 0
    with open(report) as f:
        value = f.read().split()[-1]
    os.unlink(report)
    return int(value)


def run_once(argv, stdin_path=None, out_path=None, shell=False):
    """Runs one command; returns (seconds, peak resident KiB, exit status)."""
    if shell:
        argv = ["sh", "-c", argv]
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
    process = subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    for f in (stdin, stdout):
        if f not in (subprocess.DEVNULL, None):
            f.close()
    return seconds, peak_rss(report), process.returncode


class Command:
    """A command of a job: how to run it and where its output goes."""

    def __init__(self, name, argv, stdin=None, stdout=None, shell=False):
        self.name, self.argv, self.stdin, self.stdout, self.shell = name, argv, stdin, stdout, shell
        self.times = []
        self.rss = 0

    def run(self):
        seconds, rss, status = run_once(self.argv, self.stdin, self.stdout, self.shell)
        if status != 0:
            sys.exit("benchmark: %s failed with status %d" % (self.name, status))
        self.times.append(seconds)
        self.rss = max(self.rss, rss)

    def median(self):
        return statistics.median(self.times)


def have(tool):
    return shutil.which(tool) is not None


def jobs(bin_dir, data):
    csv = os.path.join(data, "data.csv")
    a = os.path.join(data, "a.txt")
    b = os.path.join(data, "b.txt")
    out = os.path.join(data, "out")
    ours = lambda program, *args: [os.path.join(bin_dir, program), *args]
    cat_csv = Command("cat", ["cat", csv], stdout=out)
    # The same bytes copied by read and write in 256 KiB blocks, as the
    # programs do; cat may copy inside the kernel instead.
    dd_csv = Command("dd", ["dd", "if=" + csv, "of=" + out, "bs=256K", "status=none"])
    dd_ab = Command("dd", "dd if=%s bs=256K status=none; dd if=%s bs=256K status=none" % (a, b),
                    stdout=out, shell=True)
    awk = "awk" if have("awk") else None
    result = [
        ("prunel 2 3", Command("prunel", ours("prunel", "2", "3", csv, out)), cat_csv, dd_csv,
         [("cut -b 2-4", ["cut", "-b", "2-4", csv]),
          ("awk substr", [awk, "{print substr($0,2,3)}", csv] if awk else None)]),
        ("mosket 3 -2", Command("mosket", ours("mosket", "3", "-2", csv, out)), cat_csv, dd_csv,
         [("cut -b 3-4 --complement", ["cut", "-b", "3-4", "--complement", csv]),
          ("sed", ["sed", r"s/^\(..\)..//", csv])]),
        ("mosket 3 2", Command("mosket", ours("mosket", "3", "2", csv, out)), cat_csv, dd_csv,
         [("sed", ["sed", "s/^../&  /", csv])]),
        ("wendar", Command("wendar", ours("wendar", a, b, out)),
         Command("cat", ["cat", a, b], stdout=out), dd_ab,
         [("paste -d '\\0'", ["paste", "-d", "\\0", a, b])]),
        ("tarvin 2 -1", Command("tarvin", ours("tarvin", "2", "-1", csv, out)), cat_csv, dd_csv,
         [("cut -d, -f2 --complement", ["cut", "-d,", "-f2", "--complement", csv]),
          ("mlr cut -x", ["mlr", "--csv", "--implicit-csv-header", "--headerless-csv-output",
                          "--allow-ragged-csv-input", "cut", "-x", "-f", "2", csv]
           if have("mlr") else None)]),
        ("tarvin 2 1", Command("tarvin", ours("tarvin", "2", "1", csv, out)), cat_csv, dd_csv,
         [("sed", ["sed", "s/,/,,/", csv])]),
    ]
    for job, our, cat, copy, peers in result:
        commands = [Command(name, argv, stdout=out) for name, argv in peers if argv]
        missing = [name for name, argv in peers if not argv]
        yield job, our, cat, copy, commands, missing


def speed(bin_dir, data, runs):
    rows = []
    notes = []
    for job, our, cat, copy, peers, missing in jobs(bin_dir, data):
        # Every run of the job's commands in turn, so that a slow moment of
        # the machine falls on all of them alike.
        cat.times = []
        copy.times = []
        for _ in range(runs):
            for command in [our, cat, copy] + peers:
                command.run()
        rows.append((job, our, cat, copy, peers))
        notes += ["%s: %s is not installed, left out" % (job, name) for name in missing]
    print("| job | ours (s) | cat (s) | ours / cat | read+write copy (s) | ours / copy "
          "| peers: time (s), peer / ours | peak RSS (MiB) |")
    print("|---|---|---|---|---|---|---|---|")
    for job, our, cat, copy, peers in rows:
        peer_text = "; ".join("%s %.3f (%.1fx)" % (p.name, p.median(), p.median() / our.median())
                              for p in peers)
        print("| %s | %.3f | %.3f | %.2f | %.3f | %.2f | %s | %.1f |" % (
            job, our.median(), cat.median(), our.median() / cat.median(), copy.median(),
            our.median() / copy.median(), peer_text, our.rss / 1024))
    for note in notes:
        print("note:", note)


def piped_rss(argv, feeder):
    """Peak resident MiB of argv reading /dev/stdin from a shell feeder."""
    command, report = measured(argv)
    feed = subprocess.Popen(feeder, shell=True, stdout=subprocess.PIPE)
    process = subprocess.Popen(command, stdin=feed.stdout, stdout=subprocess.DEVNULL)
    feed.stdout.close()
    status = process.wait()
    feed.wait()
    if status != 0:
        sys.exit("benchmark: %s failed" % " ".join(argv))
    return peak_rss(report) / 1024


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
        _, rss_small, _ = run_once(argv_small)
        rss_big = piped_rss(argv_big, big_feed)
        print("| %s | %.1f | %.1f |" % (program, rss_small / 1024, rss_big))
    field = "printf \"'\"; head -c 268435456 /dev/zero | tr '\\0' x"
    for args in (["2", "-1"], ["1", "1"]):
        rss = piped_rss([os.path.join(bin_dir, "tarvin"), *args, "/dev/stdin", out], field)
        print("| tarvin %s, one field of 256 MiB (an apostrophe, no line end) | | %.1f |"
              % (" ".join(args), rss))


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
        print("| %s | %d | %d | %d%s | %.1f | %.1f |" % (
            program, 12 * lines, got, expected, "" if ok else " FAILED", peak_rss(report) / 1024,
            seconds))
    return not failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, default=256, help="size of the CSV input")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "release"),
                        help="folder of the built programs")
    parser.add_argument("--huge", action="store_true", help="the 4 GiB check instead")
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.bin, "tarvin")):
        subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    if options.huge:
        sys.exit(0 if huge(options.bin) else 1)
    data = data_folder()
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data,
                    str(options.mib)], check=True)
    print("machine: %s, %d cores; data in %s, %d MiB CSV, two %d MiB text files; median of %d runs"
          % (cpu_name(), os.cpu_count(), data, options.mib, options.mib // 2, options.runs))
    print()
    speed(options.bin, data, options.runs)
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
