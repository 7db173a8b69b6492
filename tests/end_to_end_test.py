"""Runs the built lossless binary on problem files and checks report bytes, status and stderr.

A small independent model of the tool's reading, marking and report rules checks the binary
on random problems as well.
"""
import os
import random
import resource
import subprocess
import tempfile
import unittest

BIN = os.environ["LOSSLESS_BIN"]
EXPLAIN_BIN = os.environ["LOSSLESS_EXPLAIN_BIN"]
EXAMPLES = os.environ.get("LOSSLESS_EXAMPLES", "")
SANITIZED = os.environ.get("LOSSLESS_SANITIZED", "0").lower() in ("1", "on", "true", "yes")
LOSSLESS = b"vesztes\xe9gmentes\n"
LOSSY = b"nem " + LOSSLESS
EMPTY_REPORT = b"\n\n" + LOSSY
MISSING = b"One or more parameter missing, exiting...\n"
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

    def check(self, problem, expected_report):
        p = self.write("problem.txt", problem)
        r = self.path("report.txt")
        result = run(p, r)
        self.assertEqual((result.returncode, result.stderr), (0, b""), problem)
        self.assertEqual(self.read(r), expected_report, problem)

    def assert_failure(self, result, message):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), "lossless: " + message + "\n")


class Reports(Files):
    def test_reports(self):
        cases = [
            (b"A,B\nB,C\n\nB->C\n", b"A,B\nB,C\n\nB->C\n\n" + LOSSLESS),
            (b"A,B\nB,C\n\nC->B\n", b"A,B\nB,C\n\nC->B\n\n" + LOSSY),
            (b"", EMPTY_REPORT),
            (b"A,B\nB,C", b"A,B\nB,C\n\n\n" + LOSSY),
            (b"A,B\nB,C\n", b"A,B\nB,C\n\n\n" + LOSSY),
            (b" A , ,B \r\n\r\n -> B\r\nA\r\n", b"A,,B\n\n->B\nA->A\n\n" + LOSSLESS),
            (b"A,B\rB,C\r\rB->C\r", b"A,B\rB,C\r\rB->C\n\n\n" + LOSSLESS),
            # A name no scheme lists never lets its dependency act.
            (b"A,B\nB,C\n\nB->Z\n", b"A,B\nB,C\n\nB->Z\n\n" + LOSSY),
            (b"A,B\nB,C\n\n->C\n", b"A,B\nB,C\n\n->C\n\n" + LOSSY),
        ]
        for problem, expected in cases:
            with self.subTest(problem=problem):
                self.check(problem, expected)

    def test_matches_model_on_random_problems(self):
        rng = random.Random(20261215)
        for _ in range(300):
            problem = random_problem(rng)
            with self.subTest(problem=problem):
                self.check(problem, model_report(problem))

    def test_shipped_examples_match_model(self):
        names = sorted(os.listdir(EXAMPLES)) if EXAMPLES else []
        self.assertTrue(names)
        for name in names:
            with self.subTest(example=name):
                problem = self.read(os.path.join(EXAMPLES, name))
                self.check(problem, model_report(problem))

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


class Explain(Files):
    def explain(self, *args, **kwargs):
        return subprocess.run([EXPLAIN_BIN, *args], capture_output=True, timeout=120, **kwargs)

    def test_account_and_errors(self):
        golden = os.path.join(os.path.dirname(os.path.abspath(__file__)), "explain")
        p = os.path.join(golden, "agree.txt")
        result = self.explain(p, "ignored")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, self.read(os.path.join(golden, "agree.expected")))
        result.stdout.decode("utf-8")  # valid UTF-8 throughout
        result = self.explain()
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", b"usage: lossless-explain PROBLEM\n"))
        missing = self.path("missing.txt")
        result = self.explain(missing)
        self.assertEqual((result.returncode, result.stdout), (1, b""))
        self.assertEqual(result.stderr.decode(), "lossless-explain: cannot open problem file "
                         f"'{missing}': No such file or directory\n")
        with open("/dev/full", "wb") as full:
            result = subprocess.run([EXPLAIN_BIN, p], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"lossless-explain: cannot write standard output: "
                                        b"No space left on device\n")


if __name__ == "__main__":
    unittest.main(verbosity=1)
