#!/usr/bin/env bash
# Installs what this machine lacks for one purpose, from Debian's packages (and, for the page,
# the npm packages pinned in web/package-lock.json):
#   scripts/setup.sh console   build and run the console
#   scripts/setup.sh web       build and serve the page
#   scripts/setup.sh python    pip install the Python package into a virtual environment
#   scripts/setup.sh test      everything scripts/check.sh runs
set -euo pipefail
cd "$(dirname "$0")/.."

build=(g++ cmake ninja-build libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev)
web=(emscripten node-acorn)
python=(python3-dev python3-pybind11 python3-numpy python3-venv python3-pip python3-setuptools
    python3-wheel)
test=(libbenchmark-dev libboost-dev clang libclang-rt-14-dev clang-format clang-tidy valgrind
    chromium python3-pytest python3-matplotlib python3-mypy python3-scipy python3-tqdm
    python3-nbclient python3-nbformat python3-ipykernel python3-networkx libopenmpi-dev
    openmpi-bin shellcheck python3-pyflakes slurmctld slurmd slurm-client munge help2man man-db)

case "${1:-}" in
console) packages=("${build[@]}") ;;
web) packages=("${build[@]}" "${web[@]}") ;;
python) packages=("${build[@]}" "${python[@]}") ;;
test) packages=("${build[@]}" "${web[@]}" "${python[@]}" "${test[@]}") ;;
*)
    echo "usage: scripts/setup.sh console|web|python|test" >&2
    exit 2
    ;;
esac
# The page's tools run on Node.js; Debian's is installed only where there is none.
if [[ $1 != console && $1 != python ]] && ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if ((${#missing[@]} > 0)); then
    sudo=()
    if ((EUID != 0)); then
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ $1 != console && $1 != python ]]; then
    # npm ci installs exactly the locked versions; skipped when those are already installed.
    stamp=web/node_modules/.installed-from-lock
    if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
        (cd web && npm ci --no-audit --no-fund)
        cp web/package-lock.json "$stamp"
    fi
fi
