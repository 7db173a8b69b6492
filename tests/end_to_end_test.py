"""Runs the built lossless binary on problem files and checks report bytes, status and stderr.

A small independent model of the tool's reading, marking and report rules checks the binary
on random problems as well.
"""
import atexit
import contextlib
import fcntl
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ["LOSSLESS_BIN"]
EXPLAIN_BIN = os.environ["LOSSLESS_EXPLAIN_BIN"]
EXAMPLES = os.environ.get("LOSSLESS_EXAMPLES", "")
SANITIZED = os.environ.get("LOSSLESS_SANITIZED", "0").lower() in ("1", "on", "true", "yes")
LOSSLESS = b"vesztes\xe9gmentes\n"
LOSSY = b"nem " + LOSSLESS
EMPTY_REPORT = b"\n\n" + LOSSY
MISSING = b"One or more parameter missing, exiting...\nusage: lossless PROBLEM REPORT\n"
WHITESPACE = b" \t\n\x0b\x0c\r"


# ---- independent model ------------------------------------------------------------------

def model_trim(text):
    return text.strip(WHITESPACE)


def model_split(text, delimiter):
    pieces = []
    while delimiter in text:
        piece, text = text.split(delimiter, 1)
        pieces.append(model_trim(piece))
        text = model_trim(text)
    pieces.append(text)
    return pieces


def model_report(problem):
    lines = problem.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()  # a final line feed does not start another line
    pos = 0

    def section():
        nonlocal pos
        out = []
        while pos < len(lines):
            line = model_trim(lines[pos])
            pos += 1
            if not line:
                break
            out.append(line)
        return out

    schemes = [model_split(line, b",") for line in section()]
    universe = []
    for scheme in schemes:  # merge and sort after every line, as a user would by hand
        universe = sorted(set(universe + scheme))
    dependencies = []
    for line in section():
        parts = model_split(line, b"->")
        dependencies.append((model_split(parts[0], b","), model_split(parts[-1], b",")))

    column = {name: k for k, name in enumerate(universe)}
    table = [[0] * len(universe) for _ in schemes]
    for k, scheme in enumerate(schemes):
        for name in scheme:
            table[k][column[name]] += 1

    def mark(row, name):
        return name in column and row[column[name]] != 0

    changed = True
    while changed:
        changed = False
        for i in range(len(table)):
            for j in range(i + 1, len(table)):
                ri, rj = table[i], table[j]
                for lhs, rhs in dependencies:
                    if not all(mark(ri, x) and mark(rj, x) for x in lhs):
                        continue
                    if not all(mark(ri, y) or mark(rj, y) for y in rhs):
                        continue
                    m = max(max(ri[column[n]], rj[column[n]]) for n in lhs + rhs)
                    for y in rhs:
                        for row in (ri, rj):
                            if row[column[y]] == 0:
                                row[column[y]] = m + 1
                                changed = True
    lossless = any(all(cell != 0 for cell in row) for row in table)

    ignored = [k + 1 for k in range(pos, len(lines)) if model_trim(lines[k])]
    model_report.ignored = (ignored[0], ignored[-1]) if ignored else None

    out = b"".join(b",".join(s) + b"\n" for s in schemes) + b"\n"
    out += b"".join(b",".join(l) + b"->" + b",".join(r) + b"\n" for l, r in dependencies) + b"\n"
    return out + (LOSSLESS if lossless else LOSSY)


def random_problem(rng):
    names = [b"A", b"B", b"C", b"D", b"E", b"a", b"", b"x y", b"\xe9", b"AB"]
    pad = [b"", b" ", b"\t", b"  ", b"\r"]

    def name_list():
        return b",".join(rng.choice(pad) + rng.choice(names) + rng.choice(pad)
                         for _ in range(rng.randint(1, 3)))

    eol = rng.choice([b"\n", b"\r\n"])
    lines = [name_list() for _ in range(rng.randint(0, 5))]
    lines.append(rng.choice([b"", b" \t"]))
    for _ in range(rng.randint(0, 6)):
        line = name_list() + rng.choice([b"->", b" -> ", b"->"]) + name_list()
        if rng.random() < 0.1:
            line += b"->" + name_list()
        if rng.random() < 0.05:
            line = name_list()
        lines.append(line)
    text = eol.join(lines)
    return text + eol if rng.random() < 0.7 else text


# ---- helpers ------------------------------------------------------------------------------

def ignored_warning(path, ignored):
    if ignored is None:
        return b""
    first, last = ignored
    lines = f"line {first} comes" if first == last else f"lines {first}-{last} come"
    verb = "was" if first == last else "were"
    return (f"lossless: warning: problem file '{path}': {lines} after the blank line that ends "
            f"the dependencies and {verb} ignored\n").encode()


def mistakes_warning(path, mistakes):
    """The line for `mistakes`, a (count, first line) pair, or None for none."""
    if mistakes is None:
        return b""
    count, first = mistakes
    if count == 1:
        return (f"lossless: warning: problem file '{path}': 1 likely mistake, on line {first}; "
                "lossless-explain names it\n").encode()
    return (f"lossless: warning: problem file '{path}': {count:,} likely mistakes, the first on line {first}; "
            "lossless-explain names each one\n").encode()


ANY_MISTAKES = "any"
MISTAKES_LINE = re.compile(rb"lossless: warning: problem file '[^\n]*': [\d,]+ likely mistakes?, [^\n]*\n\Z")


def run(*args, stdin=None, preexec_fn=None):
    return subprocess.run([BIN, *args], input=stdin, capture_output=True, timeout=120,
                          preexec_fn=preexec_fn)


class Files(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        os.chmod(self.dir, 0o700)
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def check(self, problem, expected_report, ignored=None, mistakes=None):
        """`ignored`: the first and last non-blank lines after the dependencies, if any;
        `mistakes`: the count of likely mistakes and the line of the first, None for
        none, or ANY_MISTAKES for a random problem."""
        p = self.write("problem.txt", problem)
        r = self.path("report.txt")
        result = run(p, r)
        expected = ignored_warning(p, ignored)
        if mistakes == ANY_MISTAKES:
            stderr = MISTAKES_LINE.sub(b"", result.stderr)
        else:
            stderr, expected = result.stderr, expected + mistakes_warning(p, mistakes)
        self.assertEqual((result.returncode, stderr), (0, expected), problem)
        self.assertEqual(self.read(r), expected_report, problem)

    def assert_failure(self, result, message):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), "lossless: error: " + message + "\n")


class Reports(Files):
    def test_reports(self):
        cases = [
            (b"A,B\nB,C\n\nB->C\n", b"A,B\nB,C\n\nB->C\n\n" + LOSSLESS, None),
            (b"A,B\nB,C\n\nC->B\n", b"A,B\nB,C\n\nC->B\n\n" + LOSSY, None),
            (b"", EMPTY_REPORT, (1, 1)),
            (b"A,B\nB,C", b"A,B\nB,C\n\n\n" + LOSSY, None),
            (b"A,B\nB,C\n", b"A,B\nB,C\n\n\n" + LOSSY, None),
            # An empty name, an empty left side, a line without an arrow.
            (b" A , ,B \r\n\r\n -> B\r\nA\r\n", b"A,,B\n\n->B\nA->A\n\n" + LOSSLESS, (3, 1)),
            (b"A,B\rB,C\r\rB->C\r", b"A,B\rB,C\r\rB->C\n\n\n" + LOSSLESS, (1, 1)),
            # A name no scheme lists never lets its dependency act.
            (b"A,B\nB,C\n\nB->Z\n", b"A,B\nB,C\n\nB->Z\n\n" + LOSSY, (1, 4)),
            (b"A,B\nB,C\n\n->C\n", b"A,B\nB,C\n\n->C\n\n" + LOSSY, (2, 4)),
        ]
        # Counts in the thousands are written with separators.
        many = b"".join(b"A%d,B%d;\n" % (k, k) for k in range(1200)) + b"\nA0->B0\n"
        cases.append((many, model_report(many), (1201, 1)))
        for problem, expected, mistakes in cases:
            with self.subTest(problem=problem):
                self.check(problem, expected, mistakes=mistakes)

    def test_matches_model_on_random_problems(self):
        rng = random.Random(20261215)
        for _ in range(300):
            problem = random_problem(rng)
            with self.subTest(problem=problem):
                expected = model_report(problem)
                self.check(problem, expected, model_report.ignored, ANY_MISTAKES)

    def test_shipped_examples_match_model(self):
        names = sorted(os.listdir(EXAMPLES)) if EXAMPLES else []
        self.assertTrue(names)
        for name in names:
            with self.subTest(example=name):
                problem = self.read(os.path.join(EXAMPLES, name))
                expected = model_report(problem)
                self.check(problem, expected, model_report.ignored)

    def test_extra_arguments_are_ignored(self):
        p = self.write("problem.txt", b"A,B\n")
        r = self.path("report.txt")
        result = run(p, r, self.path("ignored"), "--verbose")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read(r), b"A,B\n\n\n" + LOSSLESS)
        self.assertFalse(os.path.exists(self.path("ignored")))

    def test_missing_argument(self):
        for args in ([], [self.path("p")]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (255, b"", MISSING))
        self.assertEqual(os.listdir(self.dir), [])

    def test_streams_that_are_not_regular_files(self):
        result = run("/dev/stdin", "/dev/stdout", stdin=b"A,B\nB,C\n\nB->C\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, b"A,B\nB,C\n\nB->C\n\n" + LOSSLESS)


class Conventions(Files):
    def test_warns_only_about_lines_after_the_dependencies(self):
        cases = [
            (b"A,B\nB,C\n\nB->C\n", None),
            (b"A,B\nB,C\n\nB->C\n\n \t\n\n", None),
            (b"A,B\nB,C\n\nB->C\n\nC->B\n", (6, 6)),
            (b"A,B\n\n\nB->C\n\nX\n", (4, 6)),
        ]
        for problem, ignored in cases:
            with self.subTest(problem=problem):
                self.check(problem, model_report(problem), ignored)
        # The ignored lines keep their own line; the likely mistakes get one after it.
        problem = b"\nA,B\n\nB->C\n"
        self.check(problem, model_report(problem), (4, 4), (4, 1))

    def test_no_mistakes_in_the_benchmark_shapes(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
        from generate import ADVERSARIAL, SHAPES, problem
        for shape in SHAPES + ADVERSARIAL:
            for n in (3, 40, 500):
                with self.subTest(shape=shape, n=n):
                    result = run(self.write("shape.txt", problem(shape, n).encode()), self.path("report.txt"))
                    self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_likely_mistakes_get_one_line_and_change_nothing_else(self):
        # Each meant A,B / B,C with B->C, or the like; (count, first line) of the mistakes.
        cases = [
            (b"A,B\nB,C\nB->C\n", (1, 3)),
            (b"Schemes:\nA,B\nB,C\n\nB->C\n", (1, 1)),
            (b"# my homework\nA,B\nB,C\n\nB->C\n", (1, 1)),
            (b"R = A,B,C,D\nA,B\nB,C,D\n\nB->C,D\n", (1, 1)),
            (b"A,B,C,D\nA,B\nC,D\n\nA->B\n", (1, 1)),
            (b"A,B;\nB,C\n\nB->C\n", (1, 1)),
            (b"A B\nB,C\n\nB->C\n", (1, 1)),
            (b"Student,Course\nCourses,Title\n\nCourse->Title\n", (1, 2)),
            (b"A\x00,\x00B\x00\r\x00\n\x00B\x00,\x00C\x00\r\x00\n\x00", (1, 1)),
            (b"A,B\nB,C\n\xc2\xa0\nB->C\n", (1, 3)),
            (b"A,B\nB,C\n\nB->\n", (2, 4)),
            # Clean problems get no line.
            (b"A,B\nB,C\n\nB->C\n", None),
            (b"Student, Name, Email\nStudent, Course\n\nStudent -> Name, Email\n", None),
        ]
        for problem, mistakes in cases:
            with self.subTest(problem=problem):
                self.check(problem, model_report(problem), mistakes=mistakes)

    def test_help_and_version(self):
        for args in (["-h"], ["--help"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"usage: lossless PROBLEM REPORT\n"))
        result = run("--version")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertRegex(result.stdout.decode(), r"^lossless \d+\.\d+\.\d+\n$")
        # Help and version come first, whatever follows them.
        for args in (["--help", "extra"], ["-h", "p.txt", "r.txt"], ["--version", "x"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"usage: lossless" if args[0] != "--version"
                                                         else b"lossless "))
        # Any other lone argument is a missing one, as before.
        for args in (["-x"], ["--verbose"], ["p.txt"]):
            with self.subTest(args=args):
                self.assertEqual((run(*args).returncode, run(*args).stderr), (255, MISSING))
        for args in (["-h"], ["--help"], ["--version"]):
            with self.subTest(explain=args):
                result = subprocess.run([EXPLAIN_BIN, *args], capture_output=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertTrue(result.stdout.startswith(b"usage: lossless-explain" if args[0] != "--version"
                                                         else b"lossless-explain "))

    def test_dash_is_standard_input_and_output(self):
        problem = b"A,B\nB,C\n\nB->C\n"
        result = run("-", "-", stdin=problem)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, model_report(problem))
        # A file named "-" is reached as ./-.
        os.chdir(self.dir)
        try:
            self.write("-", problem)
            result = run("./-", "report.txt")
            self.assertEqual(result.returncode, 0)
            self.assertEqual(self.read(self.path("report.txt")), model_report(problem))
            result = run("report.txt", "./-")
            self.assertEqual(result.returncode, 0)
            self.assertEqual(self.read(self.path("-")), model_report(model_report(problem)))
        finally:
            os.chdir("/")
        result = subprocess.run([EXPLAIN_BIN, "-"], input=problem, capture_output=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn(b"Verdict of the marking test: vesztes", result.stdout)


class Faults(Files):
    def test_unreadable_problem_leaves_report_alone(self):
        os.mkdir(self.path("folder"))
        cases = [
            (self.path("missing.txt"), "cannot open problem file '{}': No such file or directory"),
            ("", "cannot open problem file '{}': No such file or directory"),
            (self.path("folder"), "cannot read problem file '{}': Is a directory"),
        ]
        for problem, message in cases:
            with self.subTest(problem=problem):
                report = self.path("new-report.txt")
                self.assert_failure(run(problem, report), message.format(problem))
                self.assertFalse(os.path.exists(report))
                kept = self.write("old-report.txt", b"keep me\n")
                self.assert_failure(run(problem, kept), message.format(problem))
                self.assertEqual(self.read(kept), b"keep me\n")

    @unittest.skipIf(os.geteuid() == 0, "root reads every file")
    def test_problem_without_permission(self):
        p = self.write("problem.txt", b"A\n")
        os.chmod(p, 0)
        self.assert_failure(run(p, self.path("r")),
                            f"cannot open problem file '{p}': Permission denied")

    def test_report_cannot_be_written(self):
        p = self.write("problem.txt", b"A,B\nB,C\n\nB->C\n")
        os.mkdir(self.path("folder"))
        cases = [
            (self.path("folder"), "cannot open report file '{}': Is a directory"),
            (self.path("no/such/report.txt"),
             "cannot open report file '{}': No such file or directory"),
            ("/dev/full", "cannot write report file '{}': No space left on device"),
        ]
        for report, message in cases:
            with self.subTest(report=report):
                self.assert_failure(run(p, report), message.format(report))

    @unittest.skipIf(os.geteuid() == 0, "root writes every file")
    def test_report_without_permission(self):
        p = self.write("problem.txt", b"A\n")
        os.chmod(self.dir, 0o500)
        r = self.path("report.txt")
        self.assert_failure(run(p, r), f"cannot open report file '{r}': Permission denied")

    def test_same_file_is_refused_and_kept(self):
        original = b"A,B\nB,C\n\nB->C\n"
        p = self.write("problem.txt", original)
        os.symlink(p, self.path("symlink.txt"))
        os.link(p, self.path("hardlink.txt"))
        os.mkdir(self.path("sub"))
        spellings = [p, os.path.join(self.dir, "sub", "..", "problem.txt"),
                     self.path("symlink.txt"), self.path("hardlink.txt")]
        for report in spellings:
            with self.subTest(report=report):
                self.assert_failure(
                    run(p, report),
                    f"problem file '{p}' and report file '{report}' are the same file")
                self.assertEqual(self.read(p), original)

    @unittest.skipIf(SANITIZED, "address space limits do not suit sanitizers")
    def test_memory_exhaustion_is_reported(self):
        p = self.write("problem.txt", b"A,B,C,D,E,F,G,H\n" * 2_000_000)
        r = self.path("report.txt")
        limit = 96 * 1024 * 1024

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        self.assert_failure(run(p, r, preexec_fn=limit_memory), "out of memory")


def limited_memory(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


class ReadFailures(Files):
    """Running out of memory while reading is an error, never a shorter problem."""

    @unittest.skipIf(SANITIZED, "address space limits do not suit sanitizers")
    def test_long_name_under_memory_limits(self):
        problem = b"A,B\nB," + b"n" * 8_000_000 + b"\n\nB->" + b"n" * 8_000_000 + b"\n"
        p = self.write("problem.txt", problem)
        expected = model_report(problem)
        outcomes = set()
        for mib in (12, 16, 20, 24, 32, 48, 64, 96):
            with self.subTest(limit_mib=mib):
                r = self.write("report.txt", b"old report\n")
                result = run(p, r, preexec_fn=limited_memory(mib << 20))
                if result.returncode == 0:
                    self.assertEqual(self.read(r), expected)
                    outcomes.add("report")
                else:
                    self.assert_failure(result, "out of memory")
                    self.assertEqual(self.read(r), b"old report\n")
                    outcomes.add("out of memory")
        self.assertEqual(outcomes, {"report", "out of memory"})

    @unittest.skipIf(SANITIZED, "address space limits do not suit sanitizers")
    def test_explain_under_memory_limits(self):
        problem = b"A,B\nB,C\n\n" + b"B->C\n" * 50 + b"C," + b"n" * 8_000_000 + b"->B\n"
        p = self.write("problem.txt", problem)
        outcomes = set()
        for mib in (12, 16, 24, 32, 48, 64, 128):
            with self.subTest(limit_mib=mib):
                result = subprocess.run([EXPLAIN_BIN, p], capture_output=True, timeout=120,
                                        preexec_fn=limited_memory(mib << 20))
                if result.returncode == 0:
                    self.assertIn(b"51 dependencies", result.stdout)
                    outcomes.add("account")
                else:
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, b"lossless-explain: error: out of memory\n"))
                    outcomes.add("out of memory")
        self.assertIn("out of memory", outcomes)


class ReportReplacement(Files):
    """The report is replaced whole or not at all."""

    def leftovers(self, directory=None):
        directory = directory or self.dir
        return [n for n in os.listdir(directory) if n.startswith(".")]

    def test_keeps_mode_links_and_special_files(self):
        p = self.write("problem.txt", b"A,B\nB,C\n\nB->C\n")
        expected = b"A,B\nB,C\n\nB->C\n\n" + LOSSLESS
        r = self.write("report.txt", b"old\n")
        os.chmod(r, 0o640)
        self.assertEqual(run(p, r).returncode, 0)
        self.assertEqual((self.read(r), os.stat(r).st_mode & 0o777), (expected, 0o640))

        os.symlink("report.txt", self.path("link.txt"))
        self.write("report.txt", b"old\n")
        self.assertEqual(run(p, self.path("link.txt")).returncode, 0)
        self.assertTrue(os.path.islink(self.path("link.txt")))
        self.assertEqual(self.read(r), expected)

        # A hard-linked report is written in place, so every name sees the new report.
        self.write("report.txt", b"old\n")
        os.link(r, self.path("hard.txt"))
        self.assertEqual(run(p, r).returncode, 0)
        self.assertEqual(self.read(self.path("hard.txt")), expected)
        self.assertEqual(os.stat(r).st_ino, os.stat(self.path("hard.txt")).st_ino)

        fifo = self.path("fifo")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        self.assertEqual(run(p, fifo).returncode, 0)
        self.assertEqual(reader.communicate(timeout=60)[0], expected)
        self.assertEqual(run(p, "/dev/null").returncode, 0)
        self.assertEqual(self.leftovers(), [])

    def test_new_report_gets_umask_mode(self):
        p = self.write("problem.txt", b"A\n")
        r = self.path("new.txt")
        old = os.umask(0o027)
        try:
            self.assertEqual(run(p, r).returncode, 0)
        finally:
            os.umask(old)
        self.assertEqual(os.stat(r).st_mode & 0o777, 0o640)

    def slow_problem(self):
        # Large enough that reading, testing and writing take a noticeable time.
        rng = random.Random(5)
        names = [b"n%05d" % k for k in range(20000)]
        lines = [b",".join(rng.choice(names) for _ in range(4)) for _ in range(150_000)]
        deps = [rng.choice(names) + b"->" + rng.choice(names) for _ in range(150_000)]
        return self.write("problem.txt", b"\n".join(lines) + b"\n\n" + b"\n".join(deps) + b"\n")

    def test_signals_leave_the_old_report_or_the_whole_new_one(self):
        p = self.slow_problem()
        r = self.path("report.txt")
        self.assertEqual(run(p, r).returncode, 0)
        complete = self.read(r)
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
            for delay in (0.0, 0.02, 0.05, 0.1, 0.2, 0.4):
                with self.subTest(signal=signal_number, delay=delay):
                    self.write("report.txt", b"old report\n")
                    child = subprocess.Popen([BIN, p, r], stderr=subprocess.PIPE)
                    time.sleep(delay)
                    child.send_signal(signal_number)
                    child.communicate(timeout=120)
                    self.assertIn(child.returncode, (0, -signal_number))
                    after = self.read(r)
                    self.assertIn(after, (b"old report\n", complete))
                    if child.returncode == -signal_number and signal_number != signal.SIGKILL:
                        self.assertEqual(self.leftovers(), [])
                    for name in self.leftovers():  # SIGKILL cannot clean up
                        os.unlink(self.path(name))

    def test_concurrent_writers_each_leave_a_whole_report(self):
        problems = [self.write(f"p{k}.txt", b"A%d,B\nB,C\n\nB->C\n" % k * 1) for k in range(6)]
        reports = {model_report(self.read(p)) for p in problems}
        r = self.path("report.txt")
        for _ in range(10):
            children = [subprocess.Popen([BIN, p, r]) for p in problems]
            self.assertEqual([c.wait(timeout=120) for c in children], [0] * len(children))
            self.assertIn(self.read(r), reports)
        self.assertEqual(self.leftovers(), [])

    def test_full_disk_keeps_the_old_report(self):
        p = self.write("problem.txt", b"A,B\nB,C\n\n" + b"B->C\n" * 100_000)
        # Names of 248 bytes and more leave no room for a temporary named after them.
        for name in ("report.txt", "r" * 250):
            with self.subTest(name=len(name)), self.tmpfs("size=256k") as disk:
                r = os.path.join(disk, name)
                self.write(r, b"old report\n")
                self.assert_failure(run(p, r), f"cannot write report file '{r}': No space left on device")
                self.assertEqual(self.read(r), b"old report\n")
                self.assertEqual(self.leftovers(disk), [])
        with self.subTest("a new report is not left empty"), self.tmpfs("size=256k") as disk:
            r = os.path.join(disk, "report.txt")
            self.assert_failure(run(p, r), f"cannot write report file '{r}': No space left on device")
            self.assertEqual(os.listdir(disk), [])
        with self.subTest("no inode for the temporary"), self.tmpfs("size=1m,nr_inodes=2") as disk:
            r = self.write(os.path.join(disk, "report.txt"), b"old report\n")
            self.assert_failure(run(p, r), f"cannot write report file '{r}': No space left on device")
            self.assertEqual(self.read(r), b"old report\n")
        with self.subTest("written in place"), self.tmpfs("size=256k") as disk:
            r = self.write(os.path.join(disk, "report.txt"), b"old report\n")
            os.link(r, os.path.join(disk, "hard.txt"))
            self.assert_failure(run(p, r), f"cannot write report file '{r}': No space left on device")
            self.assertEqual(self.read(r), b"old report\n")

    @contextlib.contextmanager
    def tmpfs(self, options):
        disk = tempfile.mkdtemp(dir=self.dir)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", disk], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here: " + mounted.stderr.decode().strip())
        try:
            yield disk
        finally:
            subprocess.run(["umount", disk])

    def test_writers_of_a_hard_linked_report_take_turns(self):
        r = self.write("report.txt", b"old\n")
        os.link(r, self.path("hard.txt"))
        p = self.write("problem.txt", b"A,B\n")
        with open(r, "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            child = subprocess.Popen([BIN, p, r])
            time.sleep(0.3)
            self.assertIsNone(child.poll())
            self.assertEqual(self.read(r), b"old\n")
        self.assertEqual(child.wait(timeout=60), 0)
        self.assertEqual(self.read(r), model_report(b"A,B\n"))

        # Reports of different lengths, so that a mix of two shows.
        problems = [self.write(f"p{k}.txt", b"A,B\nB,C\n\n" + b"B->C\n" * (k * 3000 + 1)) for k in range(8)]
        reports = {model_report(self.read(p)) for p in problems}
        for round_number in range(5 if SANITIZED else 20):
            with self.subTest(round=round_number):
                children = [subprocess.Popen([BIN, p, r]) for p in problems]
                self.assertEqual([c.wait(timeout=120) for c in children], [0] * len(children))
                self.assertIn(self.read(r), reports)
                self.assertEqual(os.stat(r).st_nlink, 2)

    def large_report_problem(self):
        # Quick to read and test, with a report of 20 MB (4 MB under the slower sanitizers)
        # that takes a while to write.
        lines = 4000 if SANITIZED else 20000
        return self.write("problem.txt", (b"n" * 500 + b"," + b"m" * 500 + b"\n") * lines + b"\n")

    def test_every_ending_signal_removes_the_temporary(self):
        p = self.large_report_problem()
        r = self.path("r" * 250)
        self.assertEqual(run(p, r).returncode, 0)
        complete = self.read(r)
        ending = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                  signal.SIGALRM, signal.SIGXFSZ, signal.SIGPIPE, signal.SIGVTALRM, signal.SIGPROF,
                  signal.SIGXCPU, signal.SIGRTMIN]

        def no_core():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        for signal_number in ending:
            with self.subTest(signal=signal_number):
                hit = False
                for _ in range(30):  # until the signal lands while the temporary exists
                    self.write(r, b"old report\n")
                    child = subprocess.Popen([BIN, p, r], stderr=subprocess.PIPE, preexec_fn=no_core)
                    while child.poll() is None and not self.leftovers():
                        pass
                    child.send_signal(signal_number)
                    child.communicate(timeout=120)
                    self.assertIn(child.returncode, (0, -signal_number))
                    self.assertIn(self.read(r), (b"old report\n", complete))
                    self.assertEqual(self.leftovers(), [])
                    if child.returncode == -signal_number:
                        hit = True
                        break
                self.assertTrue(hit, "the run always ended before the signal")

    def test_file_size_limit_leaves_the_old_report(self):
        p = self.large_report_problem()
        for name, links in (("report.txt", 1), ("hard.txt", 2)):
            with self.subTest(name=name):
                r = self.write(name, b"old report\n")
                if links == 2:
                    os.link(r, self.path("other.txt"))

                def limit_file_size():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

                result = run(p, r, preexec_fn=limit_file_size)
                self.assertEqual(result.returncode, -signal.SIGXFSZ)
                self.assertEqual(self.read(r), b"old report\n")
                self.assertEqual(self.leftovers(), [])


OTHER_USER, WRITER, SHARED_GROUP = 40001, 40002, 40100


def as_user(uid, groups=()):
    def switch():
        os.setgroups(list(groups))
        os.setgid(uid)
        os.setuid(uid)
    return switch


_shared_binary = []


def run_as(uid, *args, groups=()):
    """`run` as another user, from a copy of the program that user may execute: the
    build may sit in a directory only its owner can enter (a private temporary one)."""
    if not _shared_binary:
        place = tempfile.mkdtemp(prefix="lossless-bin-")
        atexit.register(shutil.rmtree, place, True)
        os.chmod(place, 0o755)
        copy = os.path.join(place, "lossless")
        shutil.copy2(BIN, copy)
        os.chmod(copy, 0o755)
        _shared_binary.append(copy)
    return subprocess.run([_shared_binary[0], *args], capture_output=True, timeout=120,
                          preexec_fn=as_user(uid, groups))


def plain_write(path, preexec_fn=None):
    """Whether `sh -c 'echo x > PATH'` is allowed to write."""
    return subprocess.run(["sh", "-c", 'echo x > "$1"', "sh", path], capture_output=True,
                          preexec_fn=preexec_fn).returncode == 0


@unittest.skipIf(os.geteuid() != 0, "needs root to act as other users, mount and change kernel settings")
class ReportPlacement(Files):
    """The report goes where a plain open and write would put it, and nowhere else."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.problem = self.write("problem.txt", b"A,B\nB,C\n\nB->C\n")
        self.expected = model_report(b"A,B\nB,C\n\nB->C\n")

    @contextlib.contextmanager
    def kernel_setting(self, name, value):
        path = "/proc/sys/fs/" + name
        try:
            with open(path) as f:
                old = f.read().strip()
            with open(path, "w") as f:
                f.write(str(value))
        except OSError as e:
            self.skipTest(f"cannot set fs.{name} here: {e}")
        try:
            yield
        finally:
            with open(path, "w") as f:
                f.write(old)

    def public_directory(self):
        public = self.path("public")
        if not os.path.isdir(public):
            os.mkdir(public)
        os.chmod(public, 0o1777)
        return public

    def test_kernel_protections_refuse_where_a_plain_write_is_refused(self):
        public = self.public_directory()
        os.mkdir(self.path("private"), 0o700)
        secret = self.path("private/secret.txt")
        planted = os.path.join(public, "report.txt")

        def plant_link():
            self.write(secret, b"secret\n")
            os.symlink(secret, planted)
            os.lchown(planted, OTHER_USER, OTHER_USER)
            return secret

        def plant_file():
            self.write(planted, b"planted\n")
            os.chown(planted, OTHER_USER, OTHER_USER)
            os.chmod(planted, 0o666)
            return planted

        def replant(plant):
            for name in (planted, secret):
                if os.path.lexists(name):
                    os.unlink(name)
            return plant()

        for setting, plant in (("protected_symlinks", plant_link), ("protected_regular", plant_file)):
            for value in (1, 0):
                with self.subTest(setting=setting, value=value), self.kernel_setting(setting, value):
                    replant(plant)
                    allowed = plain_write(planted)
                    self.assertEqual(allowed, value == 0)
                    target = replant(plant)
                    before = os.stat(target)
                    result = run(self.problem, planted)
                    after = os.stat(target)
                    if allowed:
                        self.assertEqual((result.returncode, result.stderr), (0, b""))
                        self.assertEqual(self.read(target), self.expected)
                    else:
                        self.assert_failure(result, f"cannot open report file '{planted}': Permission denied")
                        self.assertNotEqual(self.read(target), self.expected)
                        self.assertEqual(after.st_ino, before.st_ino)
                    self.assertEqual((after.st_uid, after.st_mode), (before.st_uid, before.st_mode))
                    self.assertEqual(os.path.islink(planted), plant is plant_link)

    def test_links_are_followed_as_the_kernel_follows_them(self):
        os.mkdir(self.path("sub"))
        os.symlink("sub/target.txt", self.path("dangling.txt"))
        self.assertEqual(run(self.problem, self.path("dangling.txt")).returncode, 0)
        self.assertTrue(os.path.islink(self.path("dangling.txt")))
        self.assertEqual(self.read(self.path("sub/target.txt")), self.expected)

        # Two links whose resolved path is longer than PATH_MAX, though each is short.
        part = "d" * 200
        top = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        fds = [top]
        for _ in range(24):
            os.mkdir(part, dir_fd=fds[-1])
            fds.append(os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fds[-1]))
        try:
            os.symlink("/".join([part] * 12) + "/second", "first", dir_fd=top)
            os.symlink("/".join([part] * 12) + "/report.txt", "second", dir_fd=fds[12])
            self.assertEqual(run(self.problem, self.path("first")).returncode, 0)
            self.assertTrue(os.path.islink(self.path("first")))
            report = os.open("report.txt", os.O_RDONLY, dir_fd=fds[-1])
            with os.fdopen(report, "rb") as f:
                self.assertEqual(f.read(), self.expected)
        finally:
            for fd in fds:
                os.close(fd)

    def test_standard_output_is_continued_not_replaced(self):
        out = self.write("out.txt", b"header\n")
        # The shell's descriptor keeps pointing at the file that ends with the footer.
        script = f'{{ "{BIN}" "{self.problem}" /dev/stdout; echo footer; }} >> "{out}"'
        self.assertEqual(subprocess.run(["sh", "-c", script]).returncode, 0)
        self.assertEqual(self.read(out), b"header\n" + self.expected + b"footer\n")

        with open(out, "ab") as stdout:
            self.assertEqual(subprocess.run([BIN, self.problem, out], stdout=stdout).returncode, 0)
        self.assertEqual(self.read(out), b"header\n" + self.expected + b"footer\n" + self.expected)

        with tempfile.TemporaryFile(dir=self.dir) as unnamed:
            self.assertEqual(subprocess.run([BIN, self.problem, "/dev/stdout"], stdout=unnamed).returncode, 0)
            unnamed.seek(0)
            self.assertEqual(unnamed.read(), self.expected)
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.txt", "problem.txt"])


def acl(path):
    try:
        return os.getxattr(path, "system.posix_acl_access", follow_symlinks=False)
    except OSError:
        return None


@unittest.skipIf(os.geteuid() != 0, "needs root to act as other users")
class ReportAttributes(Files):
    """The replaced report carries what the old one carried, a new one what a new file gets."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.problem = self.write("problem.txt", b"A,B\nB,C\n\nB->C\n")
        self.expected = model_report(b"A,B\nB,C\n\nB->C\n")

    def setfacl(self, *args):
        done = subprocess.run(["setfacl", *args], capture_output=True)
        if done.returncode != 0:
            self.skipTest("setfacl refused here: " + done.stderr.decode().strip())

    def test_acl_and_extended_attributes_are_kept(self):
        r = self.write("report.txt", b"old\n")
        # The group may read, a named user may not: the mask is r--, the group entry rw-.
        self.setfacl("-m", f"u::rw-,u:{OTHER_USER}:---,g::rw-,m::r--,o::---", r)
        os.setxattr(r, "user.origin", b"kept")
        before = (os.stat(r).st_mode, acl(r))
        self.assertEqual(run(self.problem, r).returncode, 0)
        self.assertEqual(self.read(r), self.expected)
        self.assertEqual((os.stat(r).st_mode, acl(r)), before)
        self.assertEqual(os.getxattr(r, "user.origin"), b"kept")

        # An ACL the directory hands to new files does not stick to a report that had none.
        plain = self.write("plain.txt", b"old\n")
        os.chmod(plain, 0o640)
        self.setfacl("-d", "-m", f"u:{OTHER_USER}:rw-", self.dir)
        self.assertEqual(run(self.problem, plain).returncode, 0)
        self.assertEqual((os.stat(plain).st_mode & 0o7777, acl(plain)), (0o640, None))

    def test_new_report_gets_what_a_new_file_gets(self):
        folder = self.path("folder")
        os.mkdir(folder)
        self.setfacl("-d", "-m", "u::rw-,g::r--,o::---", folder)
        for umask in (0o022, 0o077):
            with self.subTest(umask=oct(umask)):
                def with_umask():
                    os.umask(umask)
                plain, report = os.path.join(folder, "plain.txt"), os.path.join(folder, "report.txt")
                for name in (plain, report):
                    if os.path.exists(name):
                        os.unlink(name)
                self.assertTrue(plain_write(plain, with_umask))
                self.assertEqual(run(self.problem, report, preexec_fn=with_umask).returncode, 0)
                self.assertEqual((os.stat(report).st_mode, acl(report)), (os.stat(plain).st_mode, acl(plain)))
                self.assertEqual(os.stat(report).st_mode & 0o777, 0o640)

    def test_writer_keeps_the_group_it_belongs_to(self):
        shared = self.path("shared")
        os.mkdir(shared, 0o777)
        os.chmod(shared, 0o777)
        r = self.write(os.path.join(shared, "report.txt"), b"old\n")
        os.chown(r, OTHER_USER, SHARED_GROUP)
        os.chmod(r, 0o660)
        result = run_as(WRITER, self.problem, r, groups=[SHARED_GROUP])
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        after = os.stat(r)
        self.assertEqual(self.read(r), self.expected)
        self.assertEqual((after.st_uid, after.st_gid, after.st_mode & 0o7777), (WRITER, SHARED_GROUP, 0o660))


@unittest.skipIf(os.geteuid() != 0, "needs root to act as other users and to mount")
class ReportInPlace(Files):
    """Where the report cannot be renamed over, it is written in place, as a plain write would."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.problem = self.write("problem.txt", b"A,B\nB,C\n\nB->C\n")
        self.expected = model_report(b"A,B\nB,C\n\nB->C\n")

    def check_in_place(self, r, writer=None):
        before = os.stat(r)
        result = run(self.problem, r) if writer is None else run_as(writer, self.problem, r)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.read(r), self.expected)
        after = os.stat(r)
        self.assertEqual((after.st_ino, after.st_uid, after.st_gid, after.st_mode),
                         (before.st_ino, before.st_uid, before.st_gid, before.st_mode))
        self.assertEqual([n for n in os.listdir(os.path.dirname(r)) if n.startswith(".")], [])

    def test_another_users_file_in_a_sticky_directory(self):
        public = self.path("public")
        os.mkdir(public)
        os.chmod(public, 0o1777)
        r = self.write(os.path.join(public, "report.txt"), b"old report, longer than the new one " * 9)
        os.chown(r, OTHER_USER, OTHER_USER)
        os.chmod(r, 0o666)
        with open("/proc/sys/fs/protected_regular") as f:
            if f.read().strip() != "0" and not plain_write(r, as_user(WRITER)):
                self.skipTest("fs.protected_regular refuses this write to any writer")
        self.check_in_place(r, WRITER)

    def test_directory_where_no_file_can_be_created(self):
        locked = self.path("locked")
        os.mkdir(locked, 0o755)
        r = self.write(os.path.join(locked, "report.txt"), b"old\n")
        os.chmod(r, 0o666)
        self.check_in_place(r, WRITER)

    def test_single_file_mount(self):
        source = self.write("source.txt", b"old\n")
        r = self.write("report.txt", b"")
        mounted = subprocess.run(["mount", "--bind", source, r], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot bind-mount a file here: " + mounted.stderr.decode().strip())
        try:
            self.check_in_place(r)
        finally:
            subprocess.run(["umount", r])
        self.assertEqual(self.read(source), self.expected)


class Explain(Files):
    def explain(self, *args, **kwargs):
        return subprocess.run([EXPLAIN_BIN, *args], capture_output=True, timeout=120, **kwargs)

    def test_json_accounts_of_the_examples(self):
        expected = {"two-schemes.txt": ("lossless", "lossless"), "enrolment.txt": ("lossless", "lossless"),
                    "lossy.txt": ("not lossless", "not lossless")}
        golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "explain")
        differ = os.path.join(golden, "differ.txt")
        for path, verdicts in [(os.path.join(EXAMPLES, n), v) for n, v in expected.items()] + \
                [(differ, ("not lossless", "lossless"))]:
            with self.subTest(problem=path):
                result = self.explain("--json", path)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                account = json.loads(result.stdout.decode("utf-8"))
                self.assertEqual((account["marking_test"]["verdict"], account["full_chase"]["verdict"]), verdicts)
                for member in ("schemes", "dependencies", "unknown_attributes", "warnings", "preservation",
                               "redundant_schemes"):
                    self.assertIn(member, account)
        account = json.loads(self.explain("--json", differ).stdout)
        self.assertEqual(account["schemes"], [["A", "B"], ["A", "C"], ["B", "C", "D"]])
        self.assertEqual(account["dependencies"][1], {"lhs": ["B", "C"], "rhs": ["A"]})
        self.assertEqual((account["marking_test"]["full_row"], account["full_chase"]["full_row"]), (None, 2))
        self.assertEqual(account["preservation"]["not_preserved"],
                         [{"lhs": ["A"], "rhs": ["D"]}, {"lhs": ["B", "C"], "rhs": ["A"]}])

    def test_full_shows_tables_of_any_shape(self):
        # 45 schemes: past the 40 rows a summary stops at, well within --full.
        golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "explain", "large.txt")
        summary = self.explain(golden).stdout.decode()
        self.assertIn("too large to show", summary)
        full = self.explain("--full", golden)
        self.assertEqual((full.returncode, full.stderr), (0, b""))
        account = full.stdout.decode()
        self.assertNotIn("too large to show", account)
        self.assertIn("Tableau after the full chase:", account)
        self.assertIn("  45  ", account)  # the last row of the tables
        self.assertIn("row 45: a44,a45", account)

    def test_json_diagnosis_of_lossy_decompositions(self):
        # C is the only key, yet adding it leaves the decomposition lossy: B,C repairs it.
        p = self.write("key.txt", b"B\nC\n\nC->B\n")
        account = json.loads(self.explain("--json", p).stdout)
        self.assertEqual(account["candidate_keys"], [["C"]])
        self.assertEqual(account["closest_row"]["full_chase"], {
            "row": 1, "lacks": ["C"],
            "message": "Why the full chase finds it lossy: row 1 came closest, and it lacks C."})
        self.assertEqual(account["repair"], {
            "add_scheme": ["B", "C"], "full_chase": "lossless", "marking_test": "lossless", "smallest": True,
            "marking_test_scheme": None,
            "message": "A way out: add the scheme B,C. The full chase then finds the decomposition lossless. "
                       "No name of the scheme can be dropped, and no smaller scheme does. The marking test agrees."})
        # Lossless by both tests: nothing to repair.
        account = json.loads(self.explain("--json", os.path.join(EXAMPLES, "enrolment.txt")).stdout)
        self.assertEqual((account["repair"], account["closest_row"]["marking_test"]), (None, None))

    def test_json_names_stay_valid_utf8(self):
        p = self.write("odd.txt", b"A,\xff\xfe,,\\\n\xc3\xa9,A\n\n\xff\xfe->Z\n")
        result = self.explain("--json", p)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        account = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual(account["schemes"], [["A", "\\xff\\xfe", "", "\\x5c"], ["\u00e9", "A"]])
        self.assertEqual(account["unknown_attributes"], ["Z"])

    def test_parts_that_outgrow_their_budget_say_so(self):
        # A small tableau with many dependencies: every pass tries each of them on every
        # pair of rows. The fast full chase joins those with the same left side first,
        # so it finishes.
        rng = random.Random(3)
        columns = [f"c{k}" for k in range(20)]
        schemes = [",".join(rng.sample(columns, 2)) for _ in range(40)]
        deps = [",".join(rng.choice(columns) for _ in range(3)) + "->" + rng.choice(columns)
                for _ in range(100_000)]
        p = self.write("many.txt", ("\n".join(schemes) + "\n\n" + "\n".join(deps) + "\n").encode())
        result = self.explain(p)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        account = result.stdout.decode("utf-8")
        self.assertRegex(account, r"cut short after \d+ steps: showing every step would take more than")
        self.assertIn("Verdict of the marking test: vesztes", account)
        self.assertIn("Verdict of the full chase: vesztes", account)

    def test_account_and_errors(self):
        golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "explain")
        p = os.path.join(golden, "agree.txt")
        result = self.explain(p)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, self.read(os.path.join(golden, "agree.expected")))
        result.stdout.decode("utf-8")  # valid UTF-8 throughout
        usage = "usage: lossless-explain [--json] [--full] [--closure NAMES]... [--answer ANSWER] PROBLEM\n"
        for args, fault in (([], "no problem file given (- reads standard input)"),
                            ([p, "extra"], f"one problem file at a time, but 2 were given: '{p}', 'extra'"),
                            (["--frobnicate", p], "unknown option '--frobnicate'"),
                            (["-x", p], "unknown option '-x'"),
                            ([p, "--closure"], "option '--closure' needs a list of names"),
                            ([p, "--answer"], "option '--answer' needs a file"),
                            (["--answer", "-", "-"], "the problem and the answer cannot both be standard input")):
            with self.subTest(args=args):
                result = self.explain(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (2, b"", f"lossless-explain: error: {fault}\n{usage}"))
        missing = self.path("missing.txt")
        result = self.explain(missing)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.decode(), "lossless-explain: error: cannot open problem file "
                         f"'{missing}': No such file or directory\n")
        with open("/dev/full", "wb") as full:
            result = subprocess.run([EXPLAIN_BIN, p], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"lossless-explain: error: cannot write standard output: "
                                        b"No space left on device\n")


    def test_answer_statuses_as_diff_gives_them(self):
        # 0 when no claim is wrong, 1 when one is, 2 on trouble; the JSON counts agree.
        p = self.write("problem.txt", b"A,B,C\nC,D,E\n\nA->B\nC->D,E\nB->C\n")
        missing = self.path("missing.txt")
        cases = (
            (b"keys: A\n\ncover:\nA->B\nB->C\nC->D\nC->E\n\ndecomposition:\nA,B,C\nC,D,E\n", 0, (8, 0, 0)),
            (b"normal form: 2NF\nnormal form of C,D,E: BCNF\n", 0, (2, 0, 0)),
            (b"keys:\nA,B\n", 1, (0, 2, 0)),
            (b"normal form: BCNF\n", 1, (0, 1, 0)),
            (b"decomposition:\nA,B\nC,D,E\n", 1, (0, 1, 0)),
            (b"cover:\nA->B\n", 1, (1, 2, 0)),
            (b"nothing here\nmarks: 10\n", 0, (0, 0, 0)),
            (b"", 0, (0, 0, 0)),
        )
        for answer, status, counts in cases:
            with self.subTest(answer=answer):
                a = self.write("answer.txt", answer)
                for options in ([], ["--json"]):
                    result = self.explain(*options, "--answer", a, p)
                    self.assertEqual((result.returncode, result.stderr), (status, b""))
                result = json.loads(result.stdout)["answer"]
                self.assertEqual((result["right"], result["wrong"], result["not_decided"]), counts)
                for item in result["items"]:
                    self.assertEqual(set(item), {"section", "line", "claim", "verdict", "message"})
        self.assertNotIn("answer", json.loads(self.explain("--json", p).stdout))
        result = self.explain("--answer", missing, p)
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (2, b"", f"lossless-explain: error: cannot open answer file '{missing}': "
                                  "No such file or directory\n"))
        result = self.explain("--answer", p, missing)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        # The answer from standard input, and the section at the end of the text account.
        result = self.explain("--answer=-", p, input=b"keys: A\n")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertIn("Answer checked", result.stdout.decode())
        self.assertIn("keys A (line 1): right", result.stdout.decode())
        self.assertTrue(result.stdout.decode().endswith("2 right, 0 wrong, 0 not decided.\n"))


if __name__ == "__main__":
    unittest.main(verbosity=1)
