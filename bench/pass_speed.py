"""The pass in memory, for bench/run.py --pass: each program's pass timed
alone, in one thread, over a file held in memory (bench/pass_bench.cc), as
ms and as a ratio to memcpy of the same bytes, beside the same pass of
another build. Every result is checked against the program's own and the
other build's, byte for byte."""

import filecmp
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def many(kind):
    """The words of 50 pairs: insertions, deletions, or a mix of both."""
    if kind == "insert":
        return [w for i in range(1, 51) for w in (str(i), "1")]
    if kind == "delete":
        return [w for i in range(2, 101, 2) for w in (str(i), "-1")]
    return [w for i in range(2, 101, 2) for w in (str(i), "1" if i % 4 else "-1")]


TARVIN_JOBS = [("2 -1", ["2", "-1"]), ("2 1", ["2", "1"]), ("5 1", ["5", "1"]),
               ("50 insertions", many("insert")), ("50 deletions", many("delete")),
               ("50 mixed", many("mix"))]

# The goals, as ratios to memcpy of the same bytes: one pair and 50
# insertions on exports like real ones, one pair on the same without quotes.
GOALS = {("exports.csv", "2 -1"): 3.5, ("exports.csv", "2 1"): 3.5,
         ("exports.csv", "5 1"): 3.5, ("exports.csv", "50 insertions"): 8.0,
         ("plain.csv", "2 -1"): 3.0, ("plain.csv", "2 1"): 3.0, ("plain.csv", "5 1"): 3.0}


def jobs(data):
    """(data file name, job name, program, words before the file names,
    the inputs)."""
    for name in ("exports.csv", "plain.csv", "data.csv"):
        path = os.path.join(data, name)
        for job, words in TARVIN_JOBS:
            yield name, "tarvin " + job, "tarvin", words, [path]
    csv = os.path.join(data, "data.csv")
    yield "data.csv", "mosket 3 -2", "mosket", ["3", "-2"], [csv]
    yield "data.csv", "mosket 3 2", "mosket", ["3", "2"], [csv]
    yield "data.csv", "mosket 50 insertions", "mosket", many("insert"), [csv]
    yield "data.csv", "prunel 2 3", "prunel", ["2", "3"], [csv]
    yield ("a.txt, b.txt", "wendar", "wendar", [],
           [os.path.join(data, "a.txt"), os.path.join(data, "b.txt")])


def build_pass_bench(folder, configure):
    """Builds bench/pass_bench in `folder`, configured by `configure` when
    it is not yet."""
    if not os.path.exists(os.path.join(folder, "build.ninja")):
        subprocess.run(configure, cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "bench", "pass_bench")


def ours():
    folder = os.path.join(ROOT, "build", "pass-bench")
    return build_pass_bench(folder, ["cmake", "--preset", "release", "-B", folder,
                                     "-DLINEWRIGHT_BENCH=ON", "-DLINEWRIGHT_MANUALS=OFF"])


def timed(bench, runs, program, words, inputs, result):
    line = subprocess.run([bench, "--runs", str(runs), program] + words + inputs + [result],
                          check=True, stdout=subprocess.PIPE, text=True).stdout
    return {key: float(value) for key, value in
            (item.split("=") for item in line.split())}


def run(options, data, against_bench):
    bench = ours()
    out = os.path.join(data, "out")
    print("| data | job | memcpy (ms) | ours (ms) | ours / memcpy |%s goal |" % (
        " against (ms) | against / memcpy | ours / against |" if against_bench else ""))
    print("|---|---|---|---|---|%s---|" % ("---|---|---|" if against_bench else ""))
    failed = False
    for name, job, program, words, inputs in jobs(data):
        best = {"ours": None, "against": None}
        memcpy = None
        # Rounds of the two builds in turn, each round the best of --runs,
        # so that a slow moment of the machine falls on both.
        for _ in range(options.rounds):
            for who, exe in (("ours", bench), ("against", against_bench)):
                if exe is None:
                    continue
                figures = timed(exe, options.runs, program, words, inputs, out + "." + who)
                best[who] = min(best[who] or figures["pass_ms"], figures["pass_ms"])
                memcpy = min(memcpy or figures["memcpy_ms"], figures["memcpy_ms"])
        # The same bytes as the program itself writes, and as the other build.
        subprocess.run([os.path.join(options.bin, program)] + words + inputs + [out],
                       check=True, stdout=subprocess.DEVNULL)
        same = filecmp.cmp(out, out + ".ours", shallow=False) and (
            against_bench is None or filecmp.cmp(out, out + ".against", shallow=False))
        failed |= not same
        ratio = best["ours"] / memcpy
        goal = GOALS.get((name, job[len("tarvin "):]))
        verdict = "-"
        if goal is not None:
            verdict = "%s %.1f: %s" % ("<=", goal, "met" if ratio <= goal else "not met")
        elif name == "data.csv" and against_bench and program == "tarvin":
            verdict = "no slower: %s" % ("met" if best["ours"] <= best["against"] else "not met")
        print("| %s | %s | %.1f | %.1f | %.2f |%s %s%s |" % (
            name, job, memcpy, best["ours"], ratio,
            (" %.1f | %.2f | %.2f |" % (best["against"], best["against"] / memcpy,
                                        best["ours"] / best["against"]))
            if against_bench else "", verdict, "" if same else " RESULT DIFFERS"))
        sys.stdout.flush()
    return not failed
