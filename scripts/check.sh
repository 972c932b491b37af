#!/usr/bin/env bash
# Builds and runs every test: formatting and the scripts' and Python's linters; strict builds with g++ (with the long valgrind run)
# and clang++ (with clang-tidy); the suite under AddressSanitizer and UndefinedBehaviorSanitizer;
# the page's WebAssembly build, its lint and its tests in node and in Chromium; each fuzzer on
# its corpus and then for FUZZ_SECONDS (default 60) of new inputs. First installs what the
# machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test

fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)
started=$SECONDS
step() { printf '\n==> %s (at %d min)\n' "$*" $(((SECONDS - started) / 60)); }

sources() {
    local dirs=()
    for dir in src tests fuzz bench web python mpi; do
        [[ -d $dir ]] && dirs+=("$dir")
    done
    find "${dirs[@]}" -path web/node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort
}

step "formatting; shellcheck on the scripts, pyflakes on the Python"
sources | xargs clang-format --dry-run --Werror
shellcheck -x -S warning scripts/*.sh tests/process/*.sh mpi/*.sh .ci/run
pyflakes3 python mpi

step "g++, warnings as errors, long tests"
cmake --preset ci-gcc
cmake --build --preset ci-gcc
ctest --preset ci-gcc -j "$jobs"

step "clang++, warnings as errors"
cmake --preset ci-clang
cmake --build --preset ci-clang
ctest --preset ci-clang -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$jobs"

step "fuzzers: corpus replay"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

step "clang-tidy (the page's sources with the page's build)"
# The layering probe (tests/layering) is meant not to compile.
sources | grep -v '^fuzz/\|^web/\|^tests/layering/' | grep '\.cpp$' | xargs -P "$jobs" -n 1 clang-tidy -p build-ci-clang --quiet
find fuzz -name '*.cpp' -print0 | xargs -0 -P "$jobs" -n 1 clang-tidy -p build-fuzz --quiet

step "the page: WebAssembly build, clang-tidy, lint, tests in node and Chromium"
cmake --preset web
cmake --build --preset web
# em++ adds the target, its sysroot and its compatibility headers itself; clang-tidy is told.
sysroot=$(NODE_PATH=/usr/share/nodejs em-config CACHE)/sysroot
find web -maxdepth 1 -name '*.cpp' -print0 | xargs -0 -P "$jobs" -n 1 clang-tidy -p build-web --quiet \
    --extra-arg=--target=wasm32-unknown-emscripten --extra-arg=--sysroot="$sysroot" \
    --extra-arg=-D__EMSCRIPTEN__ --extra-arg=-DEMSCRIPTEN --extra-arg=-D_LIBCPP_ABI_VERSION=2 \
    --extra-arg=-Xclang --extra-arg=-iwithsysroot/include/compat
(
    cd web
    npm run lint
    PERCOLATION_NATIVE_BUILD=../build-ci-gcc PERCOLATION_WEB_BUILD=../build-web/web npm test
)

step "fuzzers: ${fuzz_seconds} s each"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in console union_find grid sweep; do
    mkdir -p "$work/$name"
    cp fuzz/corpus/"$name"/* "$work/$name"/
    # -timeout turns a hang into a failure, -rss_limit_mb runaway memory.
    if ! build-fuzz/fuzz/fuzz_"$name" "$work/$name" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$work/$name-" -print_final_stats=1 \
        >"$work/$name.log" 2>&1; then
        tail -n 40 "$work/$name.log"
        mkdir -p fuzz/failures
        cp "$work/$name"-* fuzz/failures/ 2>/dev/null || true
        echo "fuzz_$name failed; its input is in fuzz/failures/ (replay: build-fuzz/fuzz/fuzz_$name FILE)"
        exit 1
    fi
    echo "fuzz_$name: $(grep -m1 'stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') inputs, no failure"
done

echo
echo "all checks passed in $(((SECONDS - started) / 60)) min"
