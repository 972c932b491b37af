# shellcheck shell=bash
# Sourced by the process tests: a scratch folder to work in, removed at exit; fail() to count
# what went wrong and finish to end with it; timeless() for comparing two runs of the same
# trials, without what may differ between them (time taken, threads, ranks, who made a file and
# when).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
finish() {
    [[ $failures -eq 0 ]] || exit 1
    echo "all passed"
}
timeless() {
    sed -E 's/"(seconds|threads)":[0-9.e+-]+//g; s/"made_by":\{[^}]*\}//g;
        s/"parts_made_by":\[(\{[^}]*\},?)*\]//g; /^(elapsed|trials per second|threads|ranks) /d' "$1"
}
