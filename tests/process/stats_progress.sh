#!/usr/bin/env bash
# One large trial run as a process: its progress lines off a terminal move while the trial
# runs, and SIGINT part way through it stops the run without the trial, keeping the checkpoint.
# Usage: stats_progress.sh PERCOLATION_STATS
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The percentages of the lines written while no trial had finished.
partial() {
    sed -nE 's|^percolation-stats: trials 0/1 \(([0-9]+)%\).*|\1|p' "$1"
}
started() { [[ -n $(partial err.txt | awk '$1 > 0') ]]; }
snapshotting() { grep -q "trials [1-9]" err.txt; }
# SIGINT to the run in the background once the check given holds; its status in `status`.
interrupt_when() {
    for _ in $(seq 600); do
        "$1" && break
        sleep 0.05
    done
    kill -INT "$pid"
    wait "$pid"
    status=$?
}

timeout 300 "$program" 6000 1 --threads 1 --progress 0.05 > out.txt 2> err.txt ||
    fail "the run: $(cat err.txt)"
moving=$(partial err.txt | awk '$1 > 0 && $1 < 100' | wc -l)
[[ $moving -ge 2 ]] || fail "no progress within the trial: $(cat err.txt)"
sorted=$(partial err.txt | sort -n | tr '\n' ' ')
[[ $(partial err.txt | tr '\n' ' ') == "$sorted" ]] || fail "progress went back: $sorted"

# SIGINT once the trial is under way: nothing of it is kept, and the line says how to go on.
args=(8000 1 --threads 1 --progress 0.05 --save run.json)
"$program" "${args[@]}" > out.txt 2> err.txt &
pid=$!
interrupt_when started
[[ $status -eq 130 ]] || fail "SIGINT in the trial: status $status"
grep -q "stopped by SIGINT: 0 of 1 trials kept in 'run.json'; continue with: .*--resume 'run.json'" \
    err.txt || fail "SIGINT in the trial says: $(tail -2 err.txt)"
"$program" --resume run.json --progress 0 > resumed.txt 2> err.txt || fail "resume: $(cat err.txt)"
# The saved file keeps its command line, so the uninterrupted run saves under the same name.
mkdir whole && (cd whole && "$program" "${args[@]}" > out.txt 2> /dev/null) ||
    fail "uninterrupted run"
cmp -s <(timeless run.json) <(timeless whole/run.json) ||
    fail "the resumed file differs from an uninterrupted run's"
cmp -s <(timeless resumed.txt) <(timeless whole/out.txt) ||
    fail "the resumed output differs from an uninterrupted run's"

# Snapshots are not saved: SIGINT ends the run without sending the user to --save, which they
# refuse.
"$program" 1024 100000 --cluster-sizes --threads 1 --progress 0.05 > out.txt 2> err.txt &
pid=$!
interrupt_when snapshotting
[[ $status -eq 130 ]] || fail "SIGINT in the snapshots: status $status"
last=$(tail -1 err.txt)
[[ $last == "percolation-stats: stopped by SIGINT before the trials finished; nothing is kept" ]] ||
    fail "SIGINT in the snapshots says: $last"

finish
