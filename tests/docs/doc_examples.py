"""Runs every command a guide shows, so that a renamed option or a changed output fails here
rather than for a reader.

A command is a line of a code block that starts with "$ " (the lines after it, up to the next
"$ " or the block's end, are its output as shown), a line of a code block that starts with one
of the project's commands, or such a command in backticks in the text. A command with
placeholders (N TRIALS, [OPTIONS], FILE...) is a synopsis and is not run; the few that install,
build, serve or need a batch system are listed as not run, with the reason. Each runs in a
scratch folder of the guide's (commands of one guide share it, in order, as a reader's would),
where build/ is the build tree and the commands are on the PATH.

A command still running after --seconds has had its arguments accepted (every command checks
them all before it starts): it is stopped as a reader would stop it, with SIGINT, and counted
as accepted. A command that ends must end with status 0, or show the refusal it gives, and its
output must be the one shown, but for what differs between runs and machines (time taken,
threads) and lines "..." in the shown output, which stand for any lines. With --python-path, the
guides' Python sessions run as doctests too.

Usage: doc_examples.py --build DIR [--seconds S] [--python-path DIR] FILE.md...
"""

import argparse
import doctest
import fnmatch
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

PROGRAMS = ("percolation", "percolation-stats", "percolation-exact", "percolation-graph",
            "percolation-stats-mpi")
PROGRAM = re.compile(r"^(build/)?(" + "|".join(map(re.escape, PROGRAMS)) + r")(?=\s|$)")
# Why a command is not run: what it would do here.
NOT_RUN = [
    (re.compile(r"^scripts/check\.sh"), "the test command itself"),
    (re.compile(r"^scripts/setup\.sh|pip install|-m venv"), "installs packages"),
    (re.compile(r"^(cmake|ctest)\b|&& cmake\b"), "builds the project, as the test command does"),
    (re.compile(r"^scripts/web\.sh"), "serves the page until stopped; the page tests run it"),
    (re.compile(r"^sbatch\b"), "needs a Slurm cluster; the job array test runs one"),
    (re.compile(r"^mpirun\b"), "needs MPI's launcher; the MPI tests run the command"),
]
# A line of a code block that runs one of them, in a loop or a pipe as well.
IN_LINE = re.compile(r"(^|[\s;(|&])(build/)?(" + "|".join(map(re.escape, PROGRAMS)) + r")(?=\s|$)")
PLACEHOLDER = re.compile(r"(^|\s)(\[|[A-Z][A-Z_]*(\.\.\.)?(\s|$)|[A-Z]x[A-Z](\s|$)|\S*\.\.\.)")
VARYING = re.compile(r"^\s*(elapsed|trials per second|threads|seconds)\b")


@dataclass
class Example:
    where: str
    command: str
    shown: list = field(default_factory=list)  # the output as shown, if any
    prompt: bool = False  # given after "$ "
    shape: bool = False  # the output's lines and their labels compared, not their figures
    script: bool = False  # a job script, shown whole


def examples_of(path: Path):
    """The commands of a guide, in order."""
    lines = path.read_text(encoding="utf-8").split("\n")
    found = []
    fenced = None
    block = []  # (line number, text) of the code block being read
    # "<!-- doc-test: shape -->" before a block whose figures depend on the machine (rates,
    # times): its lines and their labels are compared.
    marker = None

    def end_block():
        current = None
        pending = ""
        if block and block[0][1].startswith("#!"):
            found.append(Example(f"{path.name}:{block[0][0]}", block[0][1], script=True))
            block.clear()
            return
        loop = None  # a shell loop over several lines, run whole
        for number, text in block:
            if loop is not None:
                loop[1].append(text)
                if text.strip() == "done":
                    found.append(Example(f"{path.name}:{loop[0]}", "\n".join(loop[1])))
                    loop = None
                continue
            if re.match(r"(for|while) .*; do$", text.strip()):
                loop = (number, [text])
                continue
            if pending:
                text = pending + text.lstrip()
                pending = ""
            if text.endswith("\\"):
                pending = text[:-1]
                continue
            if text.startswith("$ "):
                current = Example(f"{path.name}:{number}", text[2:].strip(), [], True,
                                  shape=marker == "shape")
                found.append(current)
            elif current is not None:
                current.shown.append(text)
            elif IN_LINE.search(text) or any(p.search(text) for p, _ in NOT_RUN):
                found.append(Example(f"{path.name}:{number}", text.strip()))
        block.clear()

    paragraph = []  # (line number, text) of the text being read

    def end_paragraph():
        # A command in backticks may run on over a line's end.
        text = "\n".join(line for _, line in paragraph)
        for span in re.finditer(r"`([^`]+)`", text):
            command = " ".join(span.group(1).split())
            if (PROGRAM.match(command) or any(p.search(command) for p, _ in NOT_RUN)) \
                    and len(command.split()) > 1:
                number = paragraph[text[:span.start()].count("\n")][0]
                found.append(Example(f"{path.name}:{number}", command))
        paragraph.clear()

    for number, line in enumerate(lines, 1):
        if fenced is not None:
            if line.startswith("```"):
                if fenced != "python":
                    end_block()
                block.clear()
                fenced = None
            elif fenced != "python":
                block.append((number, line))
            continue
        if line.startswith("```"):
            end_paragraph()
            fenced = line[3:].strip()
            continue
        before = lines[number - 2] if number > 1 else ""
        if line.startswith("    ") and (block or not before.strip() or before.startswith("    ")
                                        or before.strip().startswith("<!--")):
            end_paragraph()
            block.append((number, line[4:]))
            continue
        if block and not line.strip():
            block.append((number, ""))
            continue
        end_block()
        marker = None
        if line.strip().startswith("<!-- doc-test:"):
            marker = line.strip()[len("<!-- doc-test:"):-len("-->")].strip()
        if line.strip():
            paragraph.append((number, line))
        else:
            end_paragraph()
    end_paragraph()
    end_block()
    return found


def varying_removed(lines):
    kept = [re.sub(r"\b\d+ threads\b", "K threads", line.rstrip())
            for line in lines if not VARYING.match(line)]
    while kept and not kept[-1]:
        kept.pop()
    return kept


def matches(shown, got):
    """Whether the output got is the output shown, a line "..." standing for any lines."""
    if not shown:
        return not got
    if shown[0].strip() == "...":
        return any(matches(shown[1:], got[k:]) for k in range(len(got) + 1))
    return bool(got) and shown[0] == got[0] and matches(shown[1:], got[1:])


def labels(lines):
    return [re.split(r"\s{2,}", line.strip())[0] for line in lines]


def written(command):
    """The files a command names to write."""
    words = command.split()
    # A name made in a loop (range-$k.json) stands for every name it can take.
    return {re.sub(r"\$(\(\(.*?\)\)|\{\w+\}|\w+)", "*", after.rstrip(";&|)"))
            for before, after in zip(words, words[1:])
            if before in ("--save", "--output", "--plot", ">")}


def run(example, folder, root, seconds, stopped):
    """What became of the example: (failed, what to print). `root`: the project's folder;
    `stopped`: the files that commands stopped above were writing."""
    command = example.command
    if example.script:
        return False, "a job script, not run: the job array test runs one like it"
    if not example.prompt:
        for pattern, reason in NOT_RUN:
            if pattern.search(command):
                return False, f"not run: {reason}"
        if PLACEHOLDER.search(command.split(None, 1)[1] if " " in command else ""):
            return False, "a synopsis, not run"
    env = dict(os.environ, PATH=f"{folder / 'build'}{os.pathsep}{os.environ['PATH']}")
    process = subprocess.Popen(["bash", "-c", command], cwd=folder, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGINT)
        try:
            process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
        stopped.update(written(command))
        return False, f"accepted, stopped after {seconds:g} s"
    got = varying_removed(output.split("\n"))
    if process.returncode != 0:
        refused = bool(example.shown) and matches(varying_removed(example.shown), got)
        if not refused:
            reads = [f for f in stopped for w in command.split()
                     if fnmatch.fnmatch(f, w) or fnmatch.fnmatch(w, f)]
            if reads:
                return False, f"not checked: it reads {reads[0]}, which a run stopped above wrote"
            if any(re.search(r"of memory is available|not enough memory", line) for line in got):
                return False, "refused: this machine has less memory than it needs"
            return True, f"status {process.returncode}:\n" + "\n".join(got[-8:])
    for picture in sorted(written(command)):
        # A picture the guides show, drawn again: it must be the one they show.
        if picture.startswith("docs/") and (root / picture).exists() and \
                (folder / picture).read_bytes() != (root / picture).read_bytes():
            return True, f"{picture} is not what the command draws now: draw it again"
    if example.shown:
        shown = varying_removed(example.shown)
        if example.shape:
            if labels(shown) != labels(got):
                return True, "lines differ:\n--- shown\n" + "\n".join(shown) + \
                    "\n--- got\n" + "\n".join(got)
            return False, "ran, its lines as shown"
        if not matches(shown, got):
            return True, "output differs:\n--- shown\n" + "\n".join(shown) + \
                "\n--- got\n" + "\n".join(got)
        return False, "ran, output as shown"
    return False, "ran"


def python_examples(guide, python_path):
    """Runs the guide's Python sessions (```python blocks of >>> lines) as doctests: a "..."
    in an output stands for what differs between runs and machines. Returns the failures."""
    text = guide.read_text(encoding="utf-8")
    blocks = re.findall(r"^```python\n(.*?)^```", text, re.S | re.M)
    if not blocks:
        return 0
    sys.path.insert(0, str(python_path))
    failed = 0
    parser = doctest.DocTestParser()
    for block in blocks:
        line = text[:text.index(block)].count("\n")
        test = parser.get_doctest(block, {}, f"{guide.name}:{line}", str(guide), line)
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
        runner.run(test)
        failed += runner.failures
        print(f"{'FAILED' if runner.failures else 'ok'}  {guide.name}:{line + 1}  a Python session "
              f"of {runner.tries} lines ({runner.failures} failed)")
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--seconds", type=float, default=4)
    parser.add_argument("--python-path", type=Path, help="where the built percolation package is")
    parser.add_argument("guides", nargs="+", type=Path)
    args = parser.parse_args()
    failed = 0
    for guide in args.guides:
        root = guide.resolve().parent
        if root.name == "docs":
            root = root.parent
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch)
            (folder / "build").symlink_to(args.build.resolve())
            (folder / "docs").mkdir()
            stopped = set()
            for example in examples_of(guide):
                began = time.monotonic()
                bad, what = run(example, folder, root, args.seconds, stopped)
                if what.startswith("ran"):
                    what += f" in {time.monotonic() - began:.1f} s"
                failed += bad
                if bad:
                    print(f"FAILED  {example.where}  {example.command}\n{what}")
                else:
                    shown = " ".join(example.command.split())
                    shown = shown if len(shown) < 100 else shown[:97] + "..."
                    print(f"ok  {example.where}  {shown}  ({what})")
        if args.python_path:
            failed += python_examples(guide, args.python_path)
    if failed:
        print(f"{failed} example(s) failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
