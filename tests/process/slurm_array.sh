#!/usr/bin/env bash
# Under a real Slurm on this one machine, started here and stopped after (munge with a key made
# for the test, slurmctld and slurmd on localhost, a minimal slurm.conf): a job array of 8
# parts of one planned run, each given a time limit shorter than its work, requeued by its
# script until its part is done, one of them also stopped by SIGUSR1 as --signal sends it,
# merges to the figures of one uninterrupted run, bit for bit. Skipped, with one line and
# status 77, where the machine cannot start Slurm.
# Usage: slurm_array.sh PERCOLATION_STATS
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip() {
    echo "skipped: $*"
    exit 77
}
for tool in mungekey munged slurmctld slurmd sbatch squeue scontrol scancel; do
    command -v "$tool" > /dev/null || skip "no $tool (Debian's slurmctld, slurmd, slurm-client and munge)"
done
((EUID == 0)) || skip "slurmd needs root"

# The daemons, each stopped at exit; ports of this process's own, clear of any running Slurm.
stop() {
    for daemon in slurmd slurmctld munged; do
        [[ -s $work/$daemon.pid ]] && kill "$(cat "$work/$daemon.pid")" 2> /dev/null
    done
    sleep 1
    rm -rf "$work"
}
trap stop EXIT
mkdir state spool jobs
mungekey --create --keyfile="$work/munge.key" || skip "mungekey failed"
munged --key-file="$work/munge.key" --socket="$work/munge.socket" --pid-file="$work/munged.pid" \
    --log-file="$work/munged.log" --seed-file="$work/munge.seed" --force || skip "munged does not start"
host=$(hostname -s)
cpus=$(nproc)
((cpus > 8)) && cpus=8
port=$((20000 + ($$ % 10000) * 2))
cat > slurm.conf << CONF
ClusterName=percolationtest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
SwitchType=switch/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -f "$SLURM_CONF" 2> /dev/null || skip "slurmctld does not start"
slurmd -f "$SLURM_CONF" 2> /dev/null || skip "slurmd does not start"
for ((i = 0; i < 30; ++i)); do
    sinfo -h -o %t 2> /dev/null | grep -q idle && break
    sleep 1
done
sinfo -h -o %t 2> /dev/null | grep -q idle || skip "the node is not up: $(tail -n 1 slurmd.log)"

# The planned run, and each part's job: 4 s of the program's own time limit (Slurm's is a
# minute at least) for about 5 s of work on one CPU, so each part is stopped and requeued.
plan=("48,96" 160000 --boundary periodic --estimate-pc --seed 3)
cat > jobs/part.sh << JOB
#!/bin/bash
#SBATCH --array=1-8 --time=3 --requeue --cpus-per-task=1 --output=$work/jobs/log-%a.txt --open-mode=append
# --signal=B:USR1@... signals this shell alone: it passes the signal on, and waits for the
# program's own status.
cd "$work/jobs" || exit 1
trap 'kill -USR1 "\$child" 2> /dev/null' USR1
"$program" ${plan[*]} --part 8 --save part-\$SLURM_ARRAY_TASK_ID.json --checkpoint 0.5 --time-limit 4s --threads 1 > /dev/null &
child=\$!
wait "\$child"
status=\$?
while kill -0 "\$child" 2> /dev/null; do
    wait "\$child"
    status=\$?
done
echo "status \$status"
if [[ \$status -eq 75 || \$status -eq 138 ]]; then
    scontrol requeue "\${SLURM_ARRAY_JOB_ID}_\${SLURM_ARRAY_TASK_ID}"
fi
JOB
array=$(sbatch --parsable jobs/part.sh) || fail "sbatch: $array"
"$program" "${plan[@]}" --json > whole.json || fail "the uninterrupted run"

# Slurm holds a requeued job two minutes: each is let go after 5 s (slurmd refuses to launch a
# job it has just killed for the requeue, and the task would fail). Part 1 gets SIGUSR1 once,
# a second into a run, as --signal=USR1@... sends it before the job's time is up.
signalled=false
declare -A held
done_parts() {
    local k count=0
    for k in 1 2 3 4 5 6 7 8; do
        [[ -s jobs/log-$k.txt && $(tail -n 1 "jobs/log-$k.txt") == "status 0" ]] && count=$((count + 1))
    done
    echo "$count"
}
# A task between its end and its requeue is in no queue: only its log says it is done.
for ((i = 0; i < 600; ++i)); do
    [[ $(done_parts) -eq 8 ]] && break
    while read -r id state reason; do
        if [[ $state == PENDING && $reason == BeginTime ]]; then
            held[$id]=${held[$id]:-$SECONDS}
            if ((SECONDS - held[$id] >= 5)); then
                scontrol update JobId="$id" StartTime=now 2> /dev/null && unset "held[$id]"
            fi
        fi
        if [[ $id == "${array}_1" && $state == RUNNING && $signalled == false && -s jobs/part-1.json ]]; then
            sleep 1
            scancel --signal=USR1 --batch "$id" && signalled=true
        fi
    done < <(squeue -h -j "$array" -o '%i %T %r' 2> /dev/null)
    sleep 0.5
done
[[ $(done_parts) -eq 8 ]] || fail "$(done_parts) of the 8 parts ended in 5 minutes: $(squeue -h -j "$array" -t all -o '%i %T %r' 2> /dev/null | tr '\n' ' ')"
[[ $signalled == true ]] || fail "part 1 was not signalled"
for k in 1 2 3 4 5 6 7 8; do
    runs=$(grep -c '^status' "jobs/log-$k.txt")
    [[ $(tail -n 1 "jobs/log-$k.txt") == "status 0" ]] || fail "part $k did not end: $(tail -n 2 "jobs/log-$k.txt")"
    ((runs >= 2)) || fail "part $k ran once: its time limit did not stop it"
done
grep -q '^status 138' jobs/log-1.txt || fail "part 1 did not stop on SIGUSR1: $(cat jobs/log-1.txt)"
"$program" --merge jobs/part-*.json --estimate-pc --json > merged.json || fail "merge"
unranged() {
    timeless "$1" | sed -E 's/,?"ranges":\[(\[[0-9]+,[0-9]+\],?)*\]//g'
}
cmp -s <(unranged whole.json) <(unranged merged.json) ||
    fail "the merged parts differ from the uninterrupted run: $(diff <(unranged whole.json) <(unranged merged.json) | head -c 600)"
echo "8 parts, $(cat jobs/log-*.txt | grep -c '^status') runs of them"
finish
