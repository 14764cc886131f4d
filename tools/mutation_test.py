#!/usr/bin/env python3
"""Mutation testing of the library under src/.

Applies one small fault at a time to a copy of the sources, rebuilds the
changed unit and the test binaries incrementally, runs the tests with a time
limit and reports every mutant the tests let through. A mutant whose object
files come out byte for byte as before is equivalent and is not run.

    tools/mutation_test.py --sample 400 --seed 1 --workers 4
    tools/mutation_test.py --list                 # every candidate, no build
    tools/mutation_test.py --ids 'travikfile_read.cpp:57:9:cmp-negate'

Mutants are named file:line:column:operator; the report goes to
<workdir>/report.txt (survivors with file:line and the change) and
<workdir>/results.json.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# What a worker's copy of the project needs to configure and build the tests.
TREE_ENTRIES = ["CMakeLists.txt", "cmake", "include", "src", "tests", "tools", "examples", "bench",
                "python", "fuzz", "docs"]
# The test programs: every executable under tests/ whose name ends in _tests.
TEST_TARGET = re.compile(r"^tests/(\w+/)*\w+_tests$")


@dataclass
class Mutant:
    file: str  # relative to src/
    line: int
    column: int
    operator: str
    start: int  # byte range in the file that the mutation replaces
    end: int
    replacement: str
    original: str

    @property
    def ident(self):
        return f"{self.file}:{self.line}:{self.column}:{self.operator}"


# ---------------------------------------------------------------- candidates

def mask_code(text):
    """The text with comments, string and character literals and
    preprocessor lines blanked out (same length, newlines kept), so that
    the operators below only ever meet code."""
    out = list(text)
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            j = text.find("\n", i)
            j = n if j < 0 else j
            while j > 0 and text[j - 1] == "\\" and j < n:
                j = text.find("\n", j + 1)
                j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
            continue
        if c == "\n":
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            for k in range(i, j):
                if out[k] != "\n":
                    out[k] = " "
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            for k in range(i + 1, min(j, n)):
                out[k] = " "
            i = j + 1
        else:
            i += 1
    return "".join(out)


def matching(masked, open_index, opening="(", closing=")"):
    depth = 0
    for k in range(open_index, len(masked)):
        if masked[k] == opening:
            depth += 1
        elif masked[k] == closing:
            depth -= 1
            if depth == 0:
                return k
    return -1


CONTROL_WORDS = {"if", "for", "while", "switch", "catch", "do", "else", "try"}
SCOPE_WORDS = re.compile(r"\b(namespace|class|struct|union|enum|extern)\b")
BOOL_TYPE = re.compile(r"(^|[\s(])(bool|BOOL)\s+[\w:~]+\s*$")


def brace_kinds(masked):
    """For every '{', what it opens: 'bool' (a function returning bool or
    BOOL), 'func' (another function), 'lambda' or 'other'."""
    kinds = {}
    last_stop = 0
    for k, c in enumerate(masked):
        if c in ";}":
            last_stop = k + 1
        elif c == "{":
            head = masked[last_stop:k]
            last_stop = k + 1
            stripped = head.strip()
            close = stripped.rfind(")")
            if re.search(r"\]\s*(\([^)]*\))?\s*(mutable\s*)?(->\s*[\w:]+\s*)?$", stripped):
                kinds[k] = "lambda"
            elif close < 0 or SCOPE_WORDS.search(stripped.split("(")[0]) or "=" in stripped.split("(")[0]:
                kinds[k] = "other"
            else:
                first = re.match(r"\s*(\w+)", stripped)
                if first and first.group(1) in CONTROL_WORDS:
                    kinds[k] = "other"
                    continue
                before_params = stripped[: stripped.find("(")]
                # A constructor's initialiser list or a nested call keeps its
                # own parentheses; the return type stands before the name.
                tail = before_params.splitlines()[-1] if before_params.splitlines() else ""
                kinds[k] = "bool" if BOOL_TYPE.search(" " + tail) else "func"
    return kinds


def enclosing_function(masked, kinds, position):
    """Kind of the function whose body holds position ('bool', 'func' or
    None); a lambda counts as the function around it."""
    stack = []
    for k in range(position):
        c = masked[k]
        if c == "{":
            stack.append(kinds.get(k, "other"))
        elif c == "}" and stack:
            stack.pop()
    for kind in reversed(stack):
        if kind in ("bool", "func"):
            return kind
    return None


NEGATED = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}
BOUNDARY = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}


def candidates_in(rel, text):
    masked = mask_code(text)
    found = []

    def add(start, end, operator, replacement):
        line = text.count("\n", 0, start) + 1
        column = start - (text.rfind("\n", 0, start) + 1) + 1
        found.append(Mutant(rel, line, column, operator, start, end, replacement, text[start:end]))

    # Comparisons written with a space on each side (templates and shifts
    # are not): negated, and moved by one at the boundary.
    for m in re.finditer(r"(?<=\s)(==|!=|<=|>=|<|>)(?=\s)", masked):
        op = m.group(1)
        add(m.start(), m.end(), "cmp-negate", NEGATED[op])
        if op in BOUNDARY:
            add(m.start(), m.end(), "cmp-boundary", BOUNDARY[op])

    for m in re.finditer(r"(?<=\s)(&&|\|\|)(?=\s)", masked):
        add(m.start(), m.end(), "logic-swap", "||" if m.group(1) == "&&" else "&&")

    # A negation dropped: !x, !(...), but not !=.
    for m in re.finditer(r"!(?=[\w(*])", masked):
        add(m.start(), m.end(), "not-drop", "")

    # + 1 and - 1 dropped (binary operators only: a space on each side).
    for m in re.finditer(r"\s[+-] 1[uU]?(?![\w.])", masked):
        add(m.start(), m.end(), "plus-minus-one-drop", "")

    kinds = brace_kinds(masked)
    # A returned bool result inverted.
    for m in re.finditer(r"\breturn\b\s*([^;]*);", masked):
        value = m.group(1).strip()
        if not value or enclosing_function(masked, kinds, m.start()) != "bool":
            continue
        s, e = m.start(1), m.end(1)
        original = text[s:e]
        literal = {"true": "false", "false": "true", "0": "1", "1": "0"}
        if value in literal:
            add(s, e, "return-invert", literal[value])
        else:
            add(s, e, "return-invert", f"!({original})")

    # A guard deleted: if (condition) return ...; (braces or not), unless an
    # else hangs on it.
    for m in re.finditer(r"\bif\s*\(", masked):
        close = matching(masked, m.end() - 1)
        if close < 0:
            continue
        rest = re.match(r"\s*(\{\s*)?return\b[^;]*;(\s*\})?", masked[close + 1:])
        if not rest or (rest.group(1) is None) != (rest.group(2) is None):
            continue
        end = close + 1 + rest.end()
        if re.match(r"\s*else\b", masked[end:]):
            continue
        add(m.start(), end, "guard-delete", "")
    return found


def all_candidates():
    """Every candidate mutant of src/, and the text of each unit."""
    found = []
    texts = {}
    src = os.path.join(ROOT, "src")
    for name in sorted(os.listdir(src)):
        if name.endswith((".cpp", ".h")):
            with open(os.path.join(src, name), encoding="utf-8") as f:
                texts[name] = f.read()
            found.extend(candidates_in(name, texts[name]))
    return found, texts


def describe(mutant, text):
    line_start = text.rfind("\n", 0, mutant.start) + 1
    line_end = text.find("\n", mutant.end)
    line_end = len(text) if line_end < 0 else line_end
    before = text[line_start:line_end]
    after = text[line_start:mutant.start] + mutant.replacement + text[mutant.end:line_end]
    squash = lambda s: " ".join(s.split())
    return squash(before), squash(after)


# ------------------------------------------------------------------ workers

def run(cmd, cwd=None, timeout=None, env=None):
    """Runs cmd in its own process group; returns (exit code, output, timed
    out). On timeout the whole group is killed."""
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out.decode(errors="replace"), False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return -1, out.decode(errors="replace"), True


def object_hashes(build, since=0):
    """Hashes of the object files written at or after since (ns)."""
    hashes = {}
    for base, _, files in os.walk(build):
        for name in files:
            path = os.path.join(base, name)
            if name.endswith(".o") and os.stat(path).st_mtime_ns >= since:
                with open(path, "rb") as f:
                    hashes[path] = hashlib.sha256(f.read()).hexdigest()
    return hashes


def sync(source, target):
    """Makes target a copy of source, writing only the files that differ so
    that the build directory behind it rebuilds only what changed. Written
    files get the present time: a copy that kept the source's older time
    would leave an object of an earlier mutant in place."""
    if os.path.isdir(source):
        os.makedirs(target, exist_ok=True)
        names = [n for n in os.listdir(source) if n != "__pycache__"]
        for name in set(os.listdir(target)) - set(names):
            path = os.path.join(target, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        for name in names:
            sync(os.path.join(source, name), os.path.join(target, name))
        return
    with open(source, "rb") as f:
        content = f.read()
    if os.path.exists(target):
        with open(target, "rb") as f:
            if f.read() == content:
                return
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(content)
    shutil.copymode(source, target)


class Worker:
    def __init__(self, index, workdir, jobs, timeout):
        self.dir = os.path.join(workdir, f"worker{index}")
        self.tree = os.path.join(self.dir, "tree")
        self.build = os.path.join(self.dir, "build")
        self.tmp = os.path.join(self.dir, "tmp")
        self.jobs = jobs
        self.timeout = timeout
        self.baseline = {}

    def prepare(self):
        for entry in TREE_ENTRIES:
            sync(os.path.join(ROOT, entry), os.path.join(self.tree, entry))
        os.makedirs(self.tmp, exist_ok=True)
        code, out, _ = run(["cmake", "-S", self.tree, "-B", self.build, "-G", "Ninja",
                            "-DCMAKE_BUILD_TYPE=Release", "-DTRAVIK_WERROR=OFF"])
        if code != 0:
            raise RuntimeError(f"configure failed in {self.dir}:\n{out}")
        if not self.make():
            raise RuntimeError(f"build of the unchanged sources failed in {self.dir}")
        started = time.time()
        code, out, timed_out = self.test()
        if code != 0 or timed_out:
            raise RuntimeError(f"the tests fail on the unchanged sources:\n{out[-3000:]}")
        if self.timeout is None:
            self.timeout = max(20.0, 5 * (time.time() - started))
        self.baseline = object_hashes(self.build)

    def test_targets(self):
        if not hasattr(self, "_targets"):
            _, out, _ = run(["ninja", "-C", self.build, "-t", "targets", "all"])
            names = (line.split(":")[0] for line in out.splitlines())
            # The library's own tests first: they kill most mutants, soonest.
            self._targets = sorted((n for n in names if TEST_TARGET.match(n)),
                                   key=lambda n: (n.count("/"), n))
        return self._targets

    def make(self):
        code, _, _ = run(["ninja", "-C", self.build, f"-j{self.jobs}"] + self.test_targets())
        return code == 0

    def test(self):
        env = dict(os.environ, TMPDIR=self.tmp)
        code = 0
        out = ""
        for target in self.test_targets():
            binary = os.path.join(self.build, target)
            code, out, timed_out = run([binary, "--gtest_fail_fast", "--gtest_brief=1"],
                                       cwd=self.build, timeout=self.timeout, env=env)
            # Tests that crashed or timed out leave their scratch files.
            for name in os.listdir(self.tmp):
                shutil.rmtree(os.path.join(self.tmp, name), ignore_errors=True)
            if code != 0 or timed_out:
                return code, out, timed_out
        return code, out, False

    def evaluate(self, mutant, original):
        """Builds and tests mutant of the unit whose unchanged text is
        original (read once at the start: the sources may change while the
        run goes on)."""
        path = os.path.join(self.tree, "src", mutant.file)
        mutated = original[:mutant.start] + mutant.replacement + original[mutant.end:]
        started = time.time_ns()
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(mutated)
            if not self.make():
                return "invalid", ""
            rebuilt = object_hashes(self.build, started)
            if all(self.baseline.get(p) == h for p, h in rebuilt.items()):
                return "equivalent", ""
            code, out, timed_out = self.test()
            if timed_out:
                return "timeout", ""
            if code != 0:
                return "killed", ""
            return "survived", out[-500:]
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)


# ------------------------------------------------------------------- report

def write_report(workdir, results, candidates_total, seconds, sources):
    counts = {}
    for r in results:
        counts[r["status"]] = counts.get(r["status"], 0) + 1
    killed = counts.get("killed", 0) + counts.get("timeout", 0)
    survived = counts.get("survived", 0)
    rate = 100.0 * killed / (killed + survived) if killed + survived else 100.0
    lines = [
        f"mutants: {len(results)} of {candidates_total} candidates, {seconds / 60:.1f} min",
        f"killed: {counts.get('killed', 0)}, by timeout: {counts.get('timeout', 0)}, "
        f"survived: {survived}, equivalent (unchanged objects): {counts.get('equivalent', 0)}, "
        f"invalid (did not build): {counts.get('invalid', 0)}"
        + (f", gone (code changed since): {counts['gone']}" if "gone" in counts else ""),
        f"kill rate of non-equivalent mutants: {rate:.1f} %",
        "",
        "survivors:",
    ]
    for r in sorted(results, key=lambda r: (r["file"], r["line"], r["column"])):
        if r["status"] == "survived":
            lines.append(f"  src/{r['file']}:{r['line']}  {r['operator']}")
            lines.append(f"      - {r['before']}")
            lines.append(f"      + {r['after']}")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(workdir, "report.txt"), "w", encoding="utf-8") as f:
        f.write(text)
    with open(os.path.join(workdir, "results.json"), "w", encoding="utf-8") as f:
        json.dump({"candidates": candidates_total, "seconds": seconds, "results": results}, f,
                  indent=1)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sample", type=int, help="mutants drawn at random (default: all)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample")
    parser.add_argument("--ids", help="comma-separated mutant names to run instead")
    parser.add_argument("--files", help="comma-separated units under src/ to mutate")
    parser.add_argument("--workers", type=int, default=4, help="parallel build directories")
    parser.add_argument("--jobs", type=int, default=2, help="compile jobs per worker")
    parser.add_argument("--timeout", type=float,
                        help="seconds per test binary (default: 5 times its run on the unchanged "
                             "sources, at least 20)")
    parser.add_argument("--workdir", default=os.path.join(ROOT, "build", "mutation"))
    parser.add_argument("--list", action="store_true", help="print the mutants and stop")
    parser.add_argument("--retest-survivors", action="store_true",
                        help="run again only the survivors of the last run in the work "
                             "directory (after new tests) and update its report")
    args = parser.parse_args()

    candidates, sources = all_candidates()
    chosen = candidates
    if args.files:
        wanted = set(args.files.split(","))
        chosen = [m for m in chosen if m.file in wanted]
    if args.ids:
        wanted = set(args.ids.split(","))
        chosen = [m for m in chosen if m.ident in wanted]
        missing = wanted - {m.ident for m in chosen}
        if missing:
            sys.exit(f"no such mutants: {', '.join(sorted(missing))}")
    elif args.sample and args.sample < len(chosen):
        chosen = random.Random(args.seed).sample(chosen, args.sample)
    earlier = []
    earlier_seconds = 0.0
    if args.retest_survivors:
        with open(os.path.join(args.workdir, "results.json"), encoding="utf-8") as f:
            last = json.load(f)
        earlier, earlier_seconds = last["results"], last["seconds"]
        survivors = [r for r in earlier if r["status"] == "survived"]
        earlier = [r for r in earlier if r["status"] != "survived"]
        # A survivor is found again by its unit, operator, column and line
        # text, nearest its old line: lines added elsewhere move it.
        chosen = []
        for r in survivors:
            same = [m for m in candidates
                    if (m.file, m.operator, m.column) == (r["file"], r["operator"], r["column"])
                    and describe(m, sources[m.file])[0] == r["before"]]
            if not same:
                # The code it mutated is gone: it counts no more.
                earlier.append(dict(r, status="gone"))
                continue
            chosen.append(min(same, key=lambda m: abs(m.line - r["line"])))

    if args.list:
        for m in sorted(chosen, key=lambda m: (m.file, m.start)):
            before, after = describe(m, sources[m.file])
            print(f"{m.ident}\n    - {before}\n    + {after}")
        print(f"{len(chosen)} of {len(candidates)} candidates", file=sys.stderr)
        return

    # Each worker takes a run of one unit's mutants at a time, so that only
    # that unit is rebuilt between them.
    by_file = {}
    for m in chosen:
        by_file.setdefault(m.file, []).append(m)
    # Survivors are few and a header's take long: one at a time spreads them.
    run = 1 if args.retest_survivors else 8
    queue = []
    for batch in by_file.values():
        batch.sort(key=lambda m: m.start)
        queue.extend(batch[i:i + run] for i in range(0, len(batch), run))
    # A header's mutants rebuild most units: they go first, so that none of
    # them is left running alone at the end.
    queue.sort(key=lambda batch: (not batch[0].file.endswith(".h"), -len(batch)))
    lock = threading.Lock()
    results = []
    started = time.time()
    os.makedirs(args.workdir, exist_ok=True)
    workers = [Worker(i, args.workdir, args.jobs, args.timeout) for i in range(args.workers)]
    print(f"preparing {len(workers)} build directories under {args.workdir}", flush=True)
    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        list(pool.map(Worker.prepare, workers))

    def drain(worker):
        while True:
            with lock:
                if not queue:
                    return
                batch = queue.pop(0)
            for m in batch:
                began = time.time()
                status, _ = worker.evaluate(m, sources[m.file])
                before, after = describe(m, sources[m.file])
                with lock:
                    results.append(dict(id=m.ident, file=m.file, line=m.line, column=m.column,
                                        operator=m.operator, status=status, before=before,
                                        after=after, seconds=round(time.time() - began, 1)))
                    print(f"[{len(results)}/{len(chosen)}] {status:10} {m.ident}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(workers)) as pool:
        for future in [pool.submit(drain, w) for w in workers]:
            future.result()
    seconds = earlier_seconds + time.time() - started
    print(write_report(args.workdir, earlier + results, len(candidates), seconds, sources))


if __name__ == "__main__":
    main()
