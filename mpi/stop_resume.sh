#!/usr/bin/env bash
# percolation-stats-mpi under mpirun stopped by SIGTERM and SIGINT part way, then resumed under
# mpirun: rank 0 keeps the trials every rank finished, says so in one line, and the resumed
# run's file and output are those of one uninterrupted run, counts to the bit; the same after
# one rank is killed.
# Usage: stop_resume.sh MPIRUN PERCOLATION_STATS_MPI
set -u
mpirun=("$1" --allow-run-as-root --oversubscribe -np 3)
program=$2
. "$(dirname "${BASH_SOURCE[0]}")/../tests/process/common.sh"
args=("256,512" 3000 --seed 4 --save run.json --checkpoint 0.3 --threads 1 --progress 0)
mkdir whole && (cd whole && "${mpirun[@]}" "$program" "${args[@]}" > out.txt 2> err.txt) ||
    fail "uninterrupted run: $(cat whole/err.txt)"

for signal in TERM INT; do
    mkdir "$signal"
    (
        cd "$signal" || exit 1
        "${mpirun[@]}" "$program" "${args[@]}" > out.txt 2> err.txt &
        pid=$!
        # Once a checkpoint holds some trials, but well before the end.
        for _ in $(seq 400); do
            grep -q '"groups":\[{' run.json 2> /dev/null && break
            sleep 0.05
        done
        kill "-$signal" "$pid"
        wait "$pid"
    )
    # mpirun passes SIGINT on to the ranks as SIGTERM.
    kept=$(sed -nE "s/^percolation-stats-mpi: stopped by SIG(TERM|INT): ([0-9]+) of 6000 trials kept in 'run.json'; continue with: percolation-stats-mpi --resume 'run.json'$/\2/p" \
        "$signal/err.txt")
    [[ -n $kept && $kept -lt 6000 ]] || fail "SIG$signal says: $(cat "$signal/err.txt")"
    grep -q '"complete":false' "$signal/run.json" || fail "SIG$signal: the checkpoint is not there"
    (cd "$signal" && "${mpirun[@]}" "$program" --resume run.json > resumed.txt 2> err.txt) ||
        fail "SIG$signal: resume: $(cat "$signal/err.txt")"
    cmp -s <(timeless "$signal/run.json") <(timeless whole/run.json) ||
        fail "SIG$signal: the resumed file differs from an uninterrupted run's"
    cmp -s <(timeless "$signal/resumed.txt") <(timeless whole/out.txt) ||
        fail "SIG$signal: the resumed output differs from an uninterrupted run's"
done

# Rank 1 killed part way (kill -9, as a node lost would): the job ends with a line naming the
# rank, and the last checkpoint resumes to the uninterrupted run. Each rank notes its process id
# before it becomes the program.
mkdir killed
(
    cd killed || exit 1
    "${mpirun[@]}" sh -c 'echo $$ > "pid.$OMPI_COMM_WORLD_RANK"; exec "$0" "$@"' "$program" \
        "${args[@]}" > out.txt 2> err.txt &
    pid=$!
    for _ in $(seq 400); do
        grep -q '"groups":\[{' run.json 2> /dev/null && [[ -s pid.1 ]] && break
        sleep 0.05
    done
    kill -KILL "$(cat pid.1)"
    wait "$pid"
    echo $? > status
)
[[ $(cat killed/status) -ne 0 ]] || fail "a rank killed: the job succeeded"
grep -q 'rank 1' killed/err.txt || fail "a rank killed: $(cat killed/err.txt)"
grep -q '"complete":false' killed/run.json || fail "a rank killed: the checkpoint is not there"
(cd killed && "${mpirun[@]}" "$program" --resume run.json > resumed.txt 2> err.txt) ||
    fail "a rank killed: resume: $(cat killed/err.txt)"
cmp -s <(timeless killed/run.json) <(timeless whole/run.json) ||
    fail "a rank killed: the resumed file differs from an uninterrupted run's"

finish
