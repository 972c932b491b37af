#!/usr/bin/env bash
# percolation-exact run as a process and stopped by SIGINT, SIGTERM, SIGHUP and SIGUSR1 while it
# counts: one line, the status 128 plus the signal, the earlier plot left as it was and no
# temporary file beside it. Then the job's limits: the CPUs it is given, and an address space
# too small for the counts and the threads' stacks and arenas, refused at once.
# Usage: exact_signals.sh PERCOLATION_EXACT [--no-address-limit]
set -u
program=$1
address_limit=${2:-}
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

for signal in INT TERM HUP USR1; do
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

# Two CPUs by OMP_NUM_THREADS: the counting's threads are no more.
OMP_NUM_THREADS=2 "$program" 13 > /dev/null 2> err.txt &
pid=$!
sleep 2
threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 2> /dev/null | wc -l)
kill "$pid"
wait "$pid"
[[ $threads -ge 1 && $threads -le 3 ]] || fail "OMP_NUM_THREADS=2: $threads threads"

# 3 GB of address space holds the 16 x 16 counts (3 GiB) but not them and the threads: refused
# before the counting, in one line. Sanitizers cannot run under such a limit.
if [[ $address_limit != --no-address-limit ]] && command -v prlimit > /dev/null; then
    timeout 60 prlimit --as=3000000000 "$program" 16 > out.txt 2> err.txt
    status=$?
    [[ $status -eq 1 && $(wc -l < err.txt) -eq 1 ]] &&
        grep -q "the 16 x 16 transfer matrix needs about 3 GiB of memory" err.txt ||
        fail "under 3 GB of address space: status $status, $(cat err.txt)"
fi

finish
