#!/usr/bin/env bash
# Each command's largest cases under 256 MiB of address space: each runs, or is refused in one
# line naming the memory it needs or the argument's limit; none ends in std::bad_alloc, an
# abort or a signal.
# Usage: largest_cases.sh PERCOLATION_STATS PERCOLATION_EXACT PERCOLATION
set -u
stats=$1
exact=$2
console=$3
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
limit=$((256 * 1024 * 1024))

# expect STATUS WORDS COMMAND...: the status, and standard error holding WORDS.
expect() {
    local status=$1 words=$2
    shift 2
    timeout 120 prlimit --as=$limit "$@" < /dev/null > out.txt 2> err.txt
    local got=$?
    local shown="${*##*/}"
    if [[ $got -ne $status ]]; then
        fail "$shown: status $got, not $status: $(head -c 400 err.txt)"
    elif grep -q "bad_alloc\|terminate\|Aborted" err.txt; then
        fail "$shown: $(head -c 400 err.txt)"
    elif [[ -n $words ]] && ! grep -q -- "$words" err.txt; then
        fail "$shown: no '$words' in: $(head -c 400 err.txt)"
    elif [[ $status -ne 0 && $(wc -l < err.txt) -ne 1 ]]; then
        fail "$shown: more than one line: $(cat err.txt)"
    fi
}

needs="needs .* but .* of memory is available"
expect 1 "a 46340 x 46340 grid $needs" "$stats" 46340 1
expect 1 "a 46340 x 46340 grid $needs" "$stats" 46340 1 --boundary periodic --lattice honeycomb
expect 1 "a 1290 x 1290 x 1290 grid $needs" "$stats" 1290 1 --lattice cubic
expect 1 "a 46340 x 46340 grid $needs" "$stats" --shape 46340x46340 1
expect 1 "a 46340 x 46340 grid $needs" "$stats" 16,1024,46340 2 --boundary periodic --estimate-pc
expect 1 "cluster snapshots .* $needs" "$stats" 4000 1 --cluster-sizes
expect 1 "the observables' windows .* $needs" "$stats" 16 100000000 --p 0.5 --observables
# 10^8 trials' counts, kept one a trial for --counts, are counted in the plan.
expect 1 "$needs" "$stats" 8 100000000 --counts --json
expect 2 "must be a whole number from 2 to 32767" "$stats" 46340 1 --model bond
# Runs within the limit, on fewer threads with a note.
expect 0 "memory holds 1 grid of 2000 x 2000" "$stats" 2000 2 --observables --threads 2 --progress 0
expect 0 "" "$stats" 16,32 20000 --boundary periodic --estimate-pc --groups 10000 --save big.json \
    --threads 1 --progress 0
expect 0 "" "$stats" --merge big.json --verify 2 --threads 1 --json
expect 1 "the 16 x 16 transfer matrix needs about" "$exact" 16
expect 1 "the 8 x 8 torus's transfer matrix needs about" "$exact" 8 --boundary periodic
# Each thread's stack and arena count against the limit: by default fewer threads run.
expect 0 "stack and arena take .*: running 1 thread" "$exact" 11
expect 0 "stack and arena take .*: running 1 thread" "$exact" 7 --boundary periodic
# The console asks again for a grid that does not fit.
printf '46340\n' | timeout 60 prlimit --as=$limit "$console" > out.txt 2> err.txt
status=$?
[[ $status -eq 0 ]] && grep -q "There is not enough memory for a 46340 by 46340 grid" out.txt ||
    fail "the console at 46340: status $status, $(tail -c 300 out.txt) $(cat err.txt)"

finish
