"""Builds the package's compiled part with the project's CMake build (see pyproject.toml)."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The CMake project's version, which the command line's --version prints too."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(percolation VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            f"-DPython_EXECUTABLE={sys.executable}",
            "-DPERCOLATION_REQUIRE_PYTHON=ON",
            "-DPERCOLATION_BUILD_TESTS=OFF",
            "-DPERCOLATION_BUILD_BENCHMARKS=OFF",
            "-DPERCOLATION_BUILD_MPI=OFF",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        # CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the jobs.
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "percolation_python", "--parallel"],
            check=True,
        )
        built = next((build / "python" / "percolation").glob("_percolation*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("percolation._percolation", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside CMake's own build directories, not in the release preset's build/.
    options={"build": {"build_base": "build-python"}},
)
