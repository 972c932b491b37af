#!/usr/bin/env bash
# percolation-stats's default threads follow the job's limits (the affinity mask,
# SLURM_CPUS_PER_TASK, OMP_NUM_THREADS) and its memory the address-space limit, where fewer
# threads run with one line saying so instead of a refusal.
# Usage: stats_resources.sh PERCOLATION_STATS [--no-address-limit]
set -u
program=$1
address_limit=${2:-}
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
threads_of() {
    grep -o '"threads":[0-9]*' | head -n 1 | cut -d: -f2
}
run() {
    env -u SLURM_CPUS_PER_TASK -u OMP_NUM_THREADS "$@" 64 400 --json 2> /dev/null | threads_of
}

all=$(run "$program")
[[ -n $all && $all -ge 1 ]] || fail "no thread count: $all"
if [[ $(nproc) -ge 3 ]]; then
    [[ $(run taskset -c 0-1 "$program") == 2 ]] || fail "taskset -c 0-1: $(run taskset -c 0-1 "$program")"
    [[ $(run env SLURM_CPUS_PER_TASK=2 "$program") == 2 ]] || fail "SLURM_CPUS_PER_TASK=2"
    [[ $(run env OMP_NUM_THREADS=2 "$program") == 2 ]] || fail "OMP_NUM_THREADS=2"
    [[ $(run env OMP_NUM_THREADS=3 SLURM_CPUS_PER_TASK=2 "$program") == 2 ]] || fail "the least of both"
    [[ $(run env OMP_NUM_THREADS=soon "$program") == "$all" ]] || fail "OMP_NUM_THREADS=soon is not a count"
    # Asked for, the count is as asked.
    [[ $(run env OMP_NUM_THREADS=2 "$program" --threads 3) == 3 ]] || fail "--threads 3 under OMP_NUM_THREADS=2"
else
    echo "skipped the CPU limits: fewer than 3 CPUs here"
fi

if [[ $address_limit != --no-address-limit ]]; then
    # 600 MiB of address space holds a few 2000 x 2000 grids, not one a CPU.
    # --progress 0: on a loaded machine a progress line would join the note.
    out=$(prlimit --as=$((600 * 1024 * 1024)) "$program" 2000 40 --json --threads 32 --progress 0 2> err.txt)
    status=$?
    threads=$(threads_of <<< "$out")
    [[ $status -eq 0 ]] || fail "under prlimit --as: status $status, $(cat err.txt)"
    [[ -n $threads && $threads -ge 1 && $threads -lt 32 ]] || fail "under prlimit --as: $threads threads"
    [[ $(wc -l < err.txt) -eq 1 ]] &&
        grep -q "memory holds $threads grids of 2000 x 2000 (.*): running $threads threads, not 32" err.txt ||
        fail "under prlimit --as: $(cat err.txt)"
    rm -f err.txt
    # Not even one grid: refused with the reason.
    prlimit --as=$((100 * 1024 * 1024)) "$program" 4000 4 > /dev/null 2> err.txt
    [[ $? -eq 1 ]] && grep -q "a 4000 x 4000 grid needs .* per thread, but .* of memory is available" err.txt ||
        fail "one grid too many: $(cat err.txt)"
    rm -f err.txt
fi

finish
