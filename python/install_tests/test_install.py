"""The package as a user installs it: pip into a fresh environment, and cmake --install."""

import os
import subprocess
import sys
from pathlib import Path

SOURCE = Path(os.environ["PERCOLATION_SOURCE_DIR"])
BUILD = Path(os.environ["PERCOLATION_BUILD_DIR"])
STATS = os.environ["PERCOLATION_STATS"]

CHECK = """
import importlib.metadata, inspect, percolation
print(percolation.__version__)
print(percolation.__file__)
try:
    print(importlib.metadata.requires("percolation"))
except importlib.metadata.PackageNotFoundError:
    print(None)
print(list(percolation.threshold_trials(16, 4, seed=9, threads=1)))
"""


def command_line_version():
    # "percolation-stats 0.1.0"
    out = subprocess.run([STATS, "--version"], check=True, capture_output=True, text=True)
    return out.stdout.split()[-1]


def expected_counts():
    import json

    out = subprocess.run(
        [STATS, "16", "4", "--seed", "9", "--threads", "1", "--json", "--counts"],
        check=True, capture_output=True, text=True,
    )
    return json.loads(out.stdout)["counts"]


def test_a_wheel_installs_into_a_fresh_environment(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="4", PIP_NO_INDEX="1")
    env.pop("PYTHONPATH", None)
    wheels = tmp_path / "wheels"
    subprocess.run(
        [str(python), "-m", "pip", "wheel", "--no-build-isolation", "--no-deps", "--quiet",
         "--wheel-dir", str(wheels), str(SOURCE)],
        check=True, env=env,
    )
    [wheel] = wheels.glob("percolation-*.whl")
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", str(wheel)], check=True,
                   env=env)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    out = subprocess.run(
        [str(python), "-c", CHECK], check=True, capture_output=True, text=True, cwd=elsewhere,
        env=env,
    )
    version, location, requires, counts = out.stdout.splitlines()
    assert version == command_line_version()
    assert Path(location).is_relative_to(venv)
    assert "numpy" in requires
    for name in ["py.typed", "_percolation.pyi", "results.py", "plot.py"]:
        assert (Path(location).parent / name).exists()
    assert counts == str(expected_counts())


def test_cmake_install_puts_it_where_that_python_looks(tmp_path):
    prefix = subprocess.run(
        [sys.executable, "-c", "import sys; print(sys.prefix)"],
        check=True, capture_output=True, text=True,
    ).stdout.strip()
    env = dict(os.environ, DESTDIR=str(tmp_path))
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", prefix], check=True, env=env,
                   capture_output=True)
    [init] = tmp_path.glob("**/percolation/__init__.py")
    package_dir = "/" + str(init.parent.parent.relative_to(tmp_path))
    looks = subprocess.run(
        [sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
        check=True, capture_output=True, text=True, cwd=tmp_path,
    ).stdout.splitlines()
    assert package_dir in looks
    for name in ["py.typed", "_percolation.pyi"]:
        assert (init.parent / name).exists()
    out = subprocess.run(
        [sys.executable, "-c", CHECK], check=True, capture_output=True, text=True, cwd=tmp_path,
        env=dict(os.environ, PYTHONPATH=str(init.parent.parent)),
    )
    version, location, _, counts = out.stdout.splitlines()
    assert version == command_line_version()
    assert Path(location) == init
    assert counts == str(expected_counts())
