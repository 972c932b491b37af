"""The stubs agree with the compiled module, type a user's script, and refuse misuse; every
public object is documented."""

import inspect
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import percolation

HERE = Path(__file__).parent
PACKAGE_ROOT = str(Path(percolation.__file__).parent.parent)


def mypy(*args):
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir=/dev/null", *args],
        capture_output=True, text=True, env=dict(os.environ, MYPYPATH=PACKAGE_ROOT),
    )


def test_stubs_match_the_compiled_module():
    out = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "percolation._percolation",
         "--allowlist", str(HERE / "stubtest-allowlist.txt")],
        capture_output=True, text=True,
    )
    assert out.returncode == 0, out.stdout + out.stderr


def test_the_package_and_the_example_type_check():
    # The package's own typed layer, and a user's script with no casts.
    for target in (["-p", "percolation"], [str(HERE.parent / "examples" / "spanning.py")],
                   [str(HERE / "typing" / "accepted.py")]):
        out = mypy(*target)
        assert out.returncode == 0, out.stdout + out.stderr


def test_the_stubs_refuse_misuse():
    script = HERE / "typing" / "misuse.py"
    marked = {i for i, line in enumerate(script.read_text().splitlines(), 1)
              if line.endswith("# E")}
    out = mypy(str(script))
    reported = {int(m) for m in re.findall(r"misuse\.py:(\d+): error", out.stdout)}
    assert reported == marked, out.stdout


def public_objects():
    """Each public object by its dotted name: the package, its classes, their methods and
    properties, and its functions."""
    yield "percolation", percolation
    for name in percolation.__all__:
        value = getattr(percolation, name)
        if name in ("__version__", "results", "plot"):
            continue
        yield name, value
        if inspect.isclass(value):
            for member, attribute in vars(value).items():
                if not member.startswith("_") or member == "__init__":
                    yield f"{name}.{member}", getattr(value, member)


PUBLIC = dict(public_objects())


@pytest.mark.parametrize("name", PUBLIC)
def test_every_public_object_is_documented(name):
    """A summary line; where it takes arguments, numpy's Parameters and Raises sections naming
    each one."""
    value = PUBLIC[name]
    doc = inspect.getdoc(value)
    assert doc and len(doc.splitlines()[0]) > 10, name
    alias = re.fullmatch(r"The console's name for (\w+)\(\)\.", doc)
    if alias:
        # The console's names point at the PEP 8 ones, whose docstrings say the rest.
        cls = name.split(".")[0]
        assert alias[1] in vars(PUBLIC[cls]), name
        return
    if name == "PercolationWarning":
        return
    if callable(value) and not inspect.isclass(value) and name != "percolation":
        parameters = [p for p in inspect.signature(value).parameters if p != "self"]
        if parameters and not name.endswith("__init__"):
            assert "Parameters\n----------" in doc and "Raises\n------" in doc, name
            for parameter in parameters:
                assert re.search(rf"^(\w+, )*{parameter}\b", doc, re.M), (name, parameter)


def test_signatures_are_readable():
    assert str(inspect.signature(percolation.UnionFind)) == (
        "(n, debug=False, do_compression=False, *, doCompression=None)"
    )
    assert str(inspect.signature(percolation.Percolation(2).is_full)) == "(row, col)"
    assert str(inspect.signature(percolation.Percolation(2).isFull)) == "(row, col)"
    # The leading operands by position, every option by keyword only.
    leading = {"threshold_trials": ["n", "trials"], "study": ["n", "trials"],
               "spanning_curve": ["counts", "n"], "estimate_pc": ["sizes", "trials"],
               "cluster_sizes": ["n", "trials"], "exact": ["n"],
               "order": ["n", "seed", "trial"], "labels": ["n", "seed", "trial", "p"]}
    for name, operands in leading.items():
        parameters = inspect.signature(getattr(percolation, name)).parameters.values()
        positional = [p.name for p in parameters if p.kind is p.POSITIONAL_OR_KEYWORD]
        assert positional == operands, name
        assert all(p.kind is p.KEYWORD_ONLY for p in parameters if p.name not in operands), name
