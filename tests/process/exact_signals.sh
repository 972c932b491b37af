#!/usr/bin/env bash
# percolation-exact run as a process and stopped by SIGINT and SIGTERM while it counts: one line,
# the status 128 plus the signal, the earlier plot left as it was and no temporary file beside it.
# Usage: exact_signals.sh PERCOLATION_EXACT
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

for signal in INT TERM; do
    echo earlier > plot.svg
    # 13 x 13 counts for many seconds even in an optimised build.
    "$program" 13 --json --plot plot.svg > out.json 2> err.txt &
    pid=$!
    sleep 1
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    expected=$((128 + $(kill -l "$signal")))
    [[ $status -eq $expected ]] || fail "SIG$signal: status $status, not $expected: $(cat err.txt)"
    [[ $(cat err.txt) == "percolation-exact: stopped by SIG$signal before the counts finished; nothing is written" ]] ||
        fail "SIG$signal says: $(cat err.txt)"
    [[ $(cat plot.svg) == earlier ]] || fail "SIG$signal: the plot was touched"
    [[ ! -s out.json ]] || fail "SIG$signal: output written: $(head -c 80 out.json)"
    leftover=$(find . -name '.plot.svg.partial-*')
    [[ -z $leftover ]] || fail "SIG$signal left $leftover"
done

finish
