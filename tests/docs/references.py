"""The references under docs/reference/, made from what the programs and the package declare:
each command's --help, and the Python package's docstrings and signatures. --check (the test)
fails when a reference is not what they make now; --write makes them again.

Usage: references.py --build DIR [--python-path DIR] (--check | --write) [--out DIR]
"""

import argparse
import inspect
import subprocess
import sys
from pathlib import Path

COMMANDS = ["percolation", "percolation-stats", "percolation-exact", "percolation-graph"]
MADE = "<!-- Made by tests/docs/references.py from {what}; do not edit. -->\n\n"


def command_reference(build, command):
    help_text = subprocess.run([str(build / command), "--help"], check=True, text=True,
                               stdout=subprocess.PIPE).stdout
    version = subprocess.run([str(build / command), "--version"], check=True, text=True,
                             stdout=subprocess.PIPE).stdout.strip()
    return (MADE.format(what=f"`{command} --help`") + f"# {command}\n\n{version}. Also "
            f"`man {command}` once installed.\n\n```text\n{help_text.rstrip()}\n```\n")


def documented(name, thing, level):
    text = inspect.getdoc(thing) or "(no docstring)"
    try:
        signature = f"{name}{inspect.signature(thing)}"
    except (TypeError, ValueError):
        signature = name
    return f"{'#' * level} `{signature}`\n\n```text\n{text}\n```\n"


def python_reference(python_path):
    sys.path.insert(0, str(python_path))
    import percolation
    import percolation.results

    parts = [MADE.format(what="the docstrings of the package `percolation`"),
             "# The Python package `percolation`\n\n```text\n" +
             inspect.getdoc(percolation) + "\n```\n"]
    parts.append("## Functions\n")
    for name in sorted(percolation.__all__):
        thing = getattr(percolation, name)
        if inspect.isfunction(thing) or inspect.isbuiltin(thing):
            parts.append(documented(name, thing, 3))
    parts.append("## Classes\n")
    for name in sorted(percolation.__all__):
        thing = getattr(percolation, name)
        if inspect.isclass(thing):
            parts.append(documented(name, thing, 3))
            for member, value in sorted(vars(thing).items()):
                if not member.startswith("_") and callable(value):
                    parts.append(documented(f"{name}.{member}", getattr(thing, member), 4))
    parts.append("## Results (`percolation.results`)\n")
    for name, thing in sorted(vars(percolation.results).items()):
        if inspect.isclass(thing) and thing.__module__ == percolation.results.__name__ \
                and not name.startswith("_"):
            parts.append(documented(name, thing, 3))
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--python-path", type=Path)
    parser.add_argument("--out", type=Path, default=Path(__file__).resolve().parents[2] / "docs" / "reference")
    mode = parser.add_mutually_exclusive_group(required=True)
    mode.add_argument("--check", action="store_true")
    mode.add_argument("--write", action="store_true")
    args = parser.parse_args()
    made = {f"{command}.md": command_reference(args.build, command) for command in COMMANDS}
    if args.python_path:
        made["python.md"] = python_reference(args.python_path)
    stale = []
    for name, text in made.items():
        path = args.out / name
        if args.write:
            path.parent.mkdir(exist_ok=True)
            path.write_text(text, encoding="utf-8")
        elif not path.exists() or path.read_text(encoding="utf-8") != text:
            stale.append(name)
    for name in stale:
        print(f"docs/reference/{name} is not what the programs declare now: "
              f"run tests/docs/references.py --build BUILD --python-path BUILD/python --write")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
