#!/usr/bin/env python3
"""Benchmarks lossless on generated problems, side by side in one run.

bench/run.py [BUILD_DIR] [--sizes 100,300,...] [--literal-limit SECONDS] [--runs N]
             [--floor-sizes 100000,1000000] [--shape-size 30000] [--explain-sizes 2000,10000]

Four tables, each measured as CPU time (user + system) and peak resident memory of the
whole process, taken from the kernel's account of the finished child. Every time is the
best of several runs, since a shared machine only ever adds time.

1. lossless beside the literal pass-by-pass build on the four classic shapes; both
   reports must be byte-identical where the literal one finishes.
2. lossless beside the floor (reading, splitting, numbering the names and echoing them,
   bench/floor_main.cpp) on random problems, with and without a name on no right side
   (random_reached: the marking test runs): the ratios are what carries over between
   machines.
3. the shapes that once made the marking test slow, with the floor beside them.
4. lossless-explain, text and --json, beside lossless: the classic shapes, random 100,000
   and the shapes that once made the account slow.
5. lossless.html in Debian's chromium (when the build made it and npm ci installed
   playwright-core): the time from typing (or pasting) a problem to its verdicts on the
   page, which is wall time, beside lossless-explain --json's CPU time for the same
   account; the longest the page stopped answering meanwhile; and, for the problems shown
   whole, the key events of typing a line into them (median and 95th percentile of the
   browser's event timing).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate import ADVERSARIAL, FLOOR_SHAPES, SHAPES, problem  # noqa: E402

# Shapes whose tableau stays sparse are run larger: their bits would not fit. The shapes
# built against the engine run at about 3 MB each, with the dependency that names every
# name on no right side (generate.reached_by_all).
SPARSE_SHAPES = {"copies": 100_000, "wide_right": 100_000, "apart": 100_000, "wide_left": 1_000,
                 "gaps": 80_000, "repeats": 750_000, "dead_rules": 74_000, "flood": 194_000,
                 "sparse_bits": 173_000, "wide_chain": 85_000, "frequent_left": 85_000, "key_lone": 164_000,
                 "shared_left": 113_000, "ring": 142_000, "pairs": 100_000, "steps": 133_000, "steps_wide": 100_000,
                 "steps_ring": 52_000, "steps_rows": 99_000, "steps_named": 77_000,
                 "steps_listed": 48_000, "steps_combos": 85_000, "key_last": 100_000,
                 "synthesis": 45_000, "ring_back": 138_000, "star_alone": 240_000,
                 "combos": 280_000, "returns": 10_000_000, "tails_alone": 71_000, "tails_shared": 56_000,
                 "steps_own": 46_000, "steps_gained": 45_000, "steps_distinct": 40_000, "steps_onward": 45_000,
                 "steps_rhs": 100_000}

# The shapes that once made lossless-explain slow, at the sizes they were found at.
EXPLAIN_SHAPES = [("returns", 160_000), ("returns", 3_000_000), ("trivial", 60_000), ("trivial", 215_000),
                  ("long_names", 10_000), ("two_rows", 100_000), ("star", 200_000), ("chain", 100_000),
                  ("wide_right", 20_000), ("pairs", 3_000), ("inside", 100_000), ("dead_rules", 100_000),
                  ("synthesis", 150_000), ("tails_shared", 60_000), ("steps_own", 50_000),
                  ("random", 1_000_000)]


def run_once(command, timeout):
    """(cpu seconds, peak MiB, exit code) of one run, or None past the timeout."""
    with open(os.devnull, "wb") as null:
        pid = os.posix_spawn(command[0], command, os.environ, setpgroup=0,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
    start = time.perf_counter()
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            cpu = usage.ru_utime + usage.ru_stime
            return cpu, usage.ru_maxrss / 1024, os.waitstatus_to_exitcode(status)
        if time.perf_counter() - start > timeout:
            os.killpg(pid, 9)
            os.wait4(pid, 0)
            return None
        time.sleep(0.0005 if time.perf_counter() - start < 0.1 else 0.01)


def peak_mib(command, timeout, scratch):
    """Peak resident memory of one run under GNU time. The kernel's own figure for a
    child of this script would include the script's memory, which the child inherits."""
    if not os.path.exists("/usr/bin/time"):
        return float("nan")
    out = os.path.join(scratch, "peak.txt")
    if run_once(["/usr/bin/time", "-f", "%M", "-o", out, *command], timeout) is None:
        return float("nan")
    with open(out) as f:
        return int(f.read().split()[-1]) / 1024


def measure(command, timeout, runs, scratch):
    """(best CPU seconds over `runs` runs, fewer when runs are long; peak MiB; exit code),
    or None past the timeout."""
    best = None
    for k in range(runs):
        result = run_once(command, timeout)
        if result is None:
            return None
        if best is None or result[0] < best[0]:
            best = result
        if result[0] > 5 and k >= 2:
            break
    return best[0], peak_mib(command, timeout, scratch), best[2]


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1 else f"{value:.2f} s"


def size_text(path):
    size = os.path.getsize(path)
    return f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.0f} kB"


def verdict_of(path):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 32))
        return "lossy" if f.read().endswith(b"nem vesztes\xe9gmentes\n") else "lossless"


class Bench:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.tool = os.path.join(args.build, "lossless")
        self.literal = os.path.join(args.build, "bench", "lossless-literal")
        self.floor = os.path.join(args.build, "bench", "lossless-floor")
        self.explain = os.path.join(args.build, "lossless-explain")
        self.report = os.path.join(scratch, "report.txt")

    def write(self, shape, n):
        path = os.path.join(self.scratch, f"{shape}-{n}.txt")
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write(problem(shape, n))
        return path

    def lossless(self, path):
        result = measure([self.tool, path, self.report], 600, self.args.runs, self.scratch)
        if result is None or result[2] != 0:
            sys.exit(f"lossless failed on {path}")
        return result

    def floor_run(self, path):
        result = measure([self.floor, path, os.path.join(self.scratch, "floor.txt")], 600, self.args.runs,
                         self.scratch)
        if result is None or result[2] != 0:
            sys.exit(f"lossless-floor failed on {path}")
        return result

    def classic(self, sizes):
        print("| shape | n | problem | lossless time | lossless peak | literal time | literal peak | speed-up | verdict |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---|")
        for shape in SHAPES:
            literal_gave_up = False
            for n in sizes:
                path = self.write(shape, n)
                fast = self.lossless(path)
                with open(self.report, "rb") as f:
                    report = f.read()
                row = [shape, str(n), size_text(path), seconds(fast[0]), f"{fast[1]:.1f} MiB"]
                slow = None
                if not literal_gave_up:
                    slow_report = os.path.join(self.scratch, "slow.txt")
                    slow = run_once([self.literal, path, slow_report], self.args.literal_limit)
                    if slow is not None:
                        slow = (slow[0], peak_mib([self.literal, path, slow_report], 600, self.scratch))
                    if slow is None:
                        literal_gave_up = True
                    else:
                        with open(slow_report, "rb") as f:
                            if f.read() != report:
                                sys.exit(f"reports differ on {shape} {n}")
                if slow is None:
                    row += [f"> {self.args.literal_limit:g} s" if literal_gave_up else "", "", ""]
                else:
                    row += [seconds(slow[0]), f"{slow[1]:.1f} MiB", f"{slow[0] / max(fast[0], 1e-4):.0f}x"]
                print("| " + " | ".join(row + [verdict_of(self.report)]) + " |", flush=True)

    def against_floor(self, cases):
        print("| shape | n | problem | floor time | floor peak | lossless time | lossless peak | time ratio | memory ratio | verdict |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
        for shape, n in cases:
            path = self.write(shape, n)
            floor = self.floor_run(path)
            fast = self.lossless(path)
            print(f"| {shape} | {n} | {size_text(path)} | {seconds(floor[0])} | {floor[1]:.1f} MiB | "
                  f"{seconds(fast[0])} | {fast[1]:.1f} MiB | {fast[0] / max(floor[0], 1e-4):.2f} | "
                  f"{fast[1] / floor[1]:.2f} | {verdict_of(self.report)} |", flush=True)

    def explain_run(self, command, path):
        result = measure(command + [path], 600, self.args.runs, self.scratch)
        if result is None or result[2] != 0:
            sys.exit(f"{' '.join(command)} failed on {path}")
        return result

    def explain_table(self, cases):
        print("| shape | n | problem | lossless time | lossless-explain time | peak | --json time | --json peak |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|")
        for shape, n in cases:
            path = self.write(shape, n)
            fast = self.lossless(path)
            text = self.explain_run([self.explain], path)
            data = self.explain_run([self.explain, "--json"], path)
            print(f"| {shape} | {n} | {size_text(path)} | {seconds(fast[0])} | {seconds(text[0])} | "
                  f"{text[1]:.1f} MiB | {seconds(data[0])} | {data[1]:.1f} MiB |", flush=True)

    def page_table(self, cases):
        page = os.path.join(self.args.build, "lossless.html")
        here = os.path.dirname(os.path.abspath(__file__))
        if not os.path.exists(page) or not shutil.which("node") or not os.path.isdir(
                os.path.join(here, "..", "node_modules", "playwright-core")):
            print("(lossless.html not measured: it needs a build with -DLOSSLESS_WEB=ON, npm ci and chromium)")
            return
        paths = [self.write(shape, n) for shape, n in cases]
        out = subprocess.run(["node", os.path.join(here, "page.mjs"), page, str(self.args.runs), *paths],
                             check=True, capture_output=True, text=True).stdout
        print("| shape | n | page: typed to verdicts | longest pause | key event, median / p95 | "
              "lossless-explain --json | ratio |")
        print("|---|---:|---:|---:|---:|---:|---:|")
        for (shape, n), line in zip(cases, out.splitlines()):
            result = json.loads(line)
            native = measure([self.explain, "--json", result["problem"]], 600, self.args.runs, self.scratch)
            page_s = result["best_ms"] / 1000
            keys = (f"{result['key_median_ms']} / {result['key_p95_ms']} ms" if "key_median_ms" in result
                    else "(pasted: shown in part)")
            print(f"| {shape} | {n} | {seconds(page_s)} | {result['longest_pause_ms']} ms | {keys} | "
                  f"{seconds(native[0])} | {page_s / max(native[0], 1e-4):.1f}x |", flush=True)


def numbers(text):
    return [int(s) for s in text.split(",") if s]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--sizes", default="100,300,1000,3000,20000,100000")
    parser.add_argument("--literal-limit", type=float, default=60)
    parser.add_argument("--runs", type=int, default=5, help="runs per measurement; the best counts")
    parser.add_argument("--floor-sizes", default="100000,1000000")
    parser.add_argument("--shape-size", type=int, default=30000,
                        help="n for the shapes whose tableau fills up")
    parser.add_argument("--explain-sizes", default="2000,10000")
    parser.add_argument("--page-sizes", default="2000", help="n for the page's four classic shapes")
    parser.add_argument("--page-paste", type=int, default=100000, help="n of the random problem pasted")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        bench = Bench(args, scratch)
        bench.classic(numbers(args.sizes))
        print()
        bench.against_floor([(shape, n) for shape in FLOOR_SHAPES for n in numbers(args.floor_sizes)])
        print()
        bench.against_floor([(shape, SPARSE_SHAPES.get(shape, args.shape_size)) for shape in ADVERSARIAL])
        print()
        bench.explain_table([(shape, n) for shape in SHAPES for n in numbers(args.explain_sizes)] +
                            [("random", 100_000)] + EXPLAIN_SHAPES)
        print()
        bench.page_table([(shape, n) for n in numbers(args.page_sizes) for shape in SHAPES] +
                         [("random", args.page_paste)])


if __name__ == "__main__":
    main()
