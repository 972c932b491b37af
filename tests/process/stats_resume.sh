#!/usr/bin/env bash
# Real runs of percolation-stats stopped by SIGINT, SIGTERM, SIGHUP, SIGUSR1 and SIGKILL at
# random moments, over an existing --save file, then resumed (and stopped again) until done,
# once by running the same command again over its checkpoint, as a requeued job does: the saved
# file, the output and the plot must be those of one uninterrupted run, counts to the bit.
# Usage: stats_resume.sh PERCOLATION_STATS
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
same() {
    cmp -s <(timeless "$1") <(timeless "$2")
}
# The run under test, always in a directory of its own under the same file names, as the
# saved file keeps its command line.
args=("64,96" 6000 --seed 11 --curve --points 51 --json --save run.json --plot run.svg
    --output run.out --checkpoint 0.3 --threads 2)
periodic=("32,48" 4000 --boundary periodic --curve --json --save run.json --output run.out
    --checkpoint 0.3 --threads 2)

mkdir reference && (cd reference && "$program" "${args[@]}") || fail "reference run"
mkdir reference-periodic && (cd reference-periodic && "$program" "${periodic[@]}") ||
    fail "periodic reference run"
# The same command again over its finished file, as a job requeued after it saved: the run's own
# output, not a merge's.
(cd reference-periodic && cp run.out first.out && "$program" "${periodic[@]}" 2> again.txt) ||
    fail "the periodic run again over its finished file"
grep -q "holds this command's finished run" reference-periodic/again.txt ||
    fail "the finished file was not read: $(cat reference-periodic/again.txt)"
same reference-periodic/first.out reference-periodic/run.out ||
    fail "the finished run read again prints another output than the run"

# Runs the command in $1 until it finishes, stopping it with $2 after a random moment each
# time for the first few times; prints the statuses seen.
stop_and_resume() {
    local dir=$1 signal=$2 status
    shift 2
    mkdir "$dir"
    echo '{"an earlier": "file"}' > "$dir/run.json"
    (
        cd "$dir" || exit 1
        "$program" "$@" > stdout.txt 2> stderr.txt &
        for time in 1 2 3; do
            sleep "0.$((RANDOM % 9 + 1))"
            kill "-$signal" $! 2> /dev/null
            wait $! 2> /dev/null
            status=$?
            echo "$status"
            [[ $status -eq 0 ]] && exit 0
            if grep -q '"complete":true' run.json; then
                # Stopped after its trials were saved: run again, it reads them back.
                "$program" "$@" > stdout.txt 2> stderr.txt &
            elif ! grep -q '"complete":false' run.json; then
                # Killed before its first checkpoint: the earlier file is untouched.
                grep -q '"an earlier"' run.json || echo "earlier file lost"
                "$program" "$@" > stdout.txt 2> stderr.txt &
            elif [[ $time -eq 2 ]]; then
                "$program" "$@" > stdout.txt 2> stderr.txt &
            else
                "$program" --resume run.json --threads 2 > stdout.txt 2> stderr.txt &
            fi
        done
        wait $!
        echo "$?"
    )
}

for signal in INT TERM HUP USR1 KILL; do
    statuses=$(stop_and_resume "stopped-$signal" "$signal" "${args[@]}")
    echo "$signal: statuses" $statuses
    expected=$((128 + $(kill -l "$signal")))
    grep -q "earlier file lost" <<< "$statuses" && fail "$signal: the earlier file was lost"
    [[ $(tail -n 1 <<< "$statuses") == 0 ]] || fail "$signal: last status: $statuses"
    grep -vqx "0\|$expected" <<< "$statuses" && fail "$signal: statuses $statuses"
    for file in run.json run.out; do
        same "reference/$file" "stopped-$signal/$file" || fail "$signal: $file differs"
    done
    cmp -s reference/run.svg "stopped-$signal/run.svg" || fail "$signal: run.svg differs"
done

statuses=$(stop_and_resume stopped-periodic TERM "${periodic[@]}")
[[ $(tail -n 1 <<< "$statuses") == 0 ]] || fail "periodic: last status: $statuses"
for file in run.json run.out; do
    same "reference-periodic/$file" "stopped-periodic/$file" || fail "periodic: $file differs"
done

# SIGINT's line says what is kept and how to go on, and the file says the same.
mkdir line && cd line || exit 1
"$program" 96 1000000 --save run.json --checkpoint 0.2 --threads 2 > /dev/null 2> err.txt &
sleep 1
kill -INT $!
wait $!
status=$?
[[ $status -eq 130 ]] || fail "SIGINT: status $status"
[[ $(wc -l < err.txt) -eq 1 ]] || fail "SIGINT: $(cat err.txt)"
kept=$(sed -nE 's/.*: ([0-9]+) of 1000000 trials kept in .run\.json.; continue with: .*--resume .run\.json.$/\1/p' err.txt)
[[ -n $kept ]] || fail "SIGINT says: $(cat err.txt)"
# Each group of trials in the file says how many it holds.
held=$(grep -o '"trials":[0-9]*,"group"' run.json | tr -cd '0-9\n' | awk '{ s += $1 } END { print s + 0 }')
[[ -n $kept && $held -eq $kept ]] || fail "SIGINT: $kept kept, the file holds $held"

# A second signal ends the run at once, whatever the first was doing.
"$program" 96 1000000 --save run2.json --threads 2 > /dev/null 2>&1 &
sleep 0.5
kill -TERM $!
kill -TERM $!
sleep 1
kill -0 $! 2> /dev/null && fail "two signals: still running" && kill -KILL $!
wait $!
cd ..

# A signal while --exact counts, the trials done: they are kept, and the resumed run ends as an
# uninterrupted one (the 11 x 11 counts take seconds on one thread, the trials milliseconds).
exact=(11 200 --exact --curve --points 5 --threads 1 --save run.json)
mkdir exact exact-whole
(cd exact-whole && "$program" "${exact[@]}" > out.txt) || fail "--exact: uninterrupted run"
cd exact || exit 1
"$program" "${exact[@]}" > /dev/null 2> err.txt &
sleep 0.5
kill -INT $!
wait $!
status=$?
[[ $status -eq 130 ]] || fail "SIGINT in --exact: status $status"
[[ $(cat err.txt) == "percolation-stats: stopped by SIGINT: 200 of 200 trials kept in 'run.json'; continue with: percolation-stats --resume 'run.json'" ]] ||
    fail "SIGINT in --exact says: $(cat err.txt)"
"$program" --resume run.json > out.txt 2> err.txt || fail "--exact: resume: $(cat err.txt)"
same out.txt ../exact-whole/out.txt || fail "--exact: the resumed output differs"
same run.json ../exact-whole/run.json || fail "--exact: the resumed file differs"
cd ..

# A merge refuses a checkpoint, pointing to --resume.
"$program" --merge line/run.json > /dev/null 2> err.txt
[[ $? -eq 1 ]] && grep -q "checkpoint of a run not finished: continue it with --resume" err.txt ||
    fail "merge of a checkpoint: $(cat err.txt)"

finish
