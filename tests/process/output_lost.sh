#!/usr/bin/env bash
# Each command with its standard output gone (a full disk, a closed descriptor): status 1 and one
# line saying so, never 0 as if what it wrote had been read; --help and --version too.
# Usage: output_lost.sh PERCOLATION PERCOLATION_STATS PERCOLATION_EXACT PERCOLATION_GRAPH
set -u
console=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

printf '0 1\n1 2\n' > small.txt
# (program|arguments|standard input)
while IFS='|' read -r program args input; do
    name=$(basename "$program")
    for target in full closed; do
        # shellcheck disable=SC2086
        if [[ $target == full ]]; then
            printf '%s' "$input" | "$program" $args > /dev/full 2> err.txt
        else
            printf '%s' "$input" | "$program" $args >&- 2> err.txt
        fi
        status=$?
        [[ $status -eq 1 ]] || fail "$name $args to $target output: status $status, not 1"
        [[ $(wc -l < err.txt) -eq 1 ]] || fail "$name $args to $target output: $(cat err.txt)"
        grep -qE "^$name: cannot write (the results )?to standard output$" err.txt ||
            fail "$name $args to $target output: says $(cat err.txt)"
    done
done << END
$console||3 0 1 1 1 2 1
$console|--stats|2 0 0
$console|--help|
$console|--version|
$2|--help|
$2|--version|
$2|8 10 --threads 1|
$3|--help|
$3|--version|
$3|3|
$4|--version|
$4|small.txt 10 --threads 1|
END
finish
