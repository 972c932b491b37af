"""percolation-stats-mpi under mpirun against percolation-stats in one process: the same JSON
but for seconds, threads and ranks, on 1, 2 and 4 ranks; and failures that end the job."""

import json
import os
import re
import subprocess
import sys

MPIRUN, MPI_STATS, STATS = sys.argv[1:4]
AS_ROOT = ["--allow-run-as-root"] if os.geteuid() == 0 else []


def mpirun(ranks, args, prefix=()):
    command = [MPIRUN, *AS_ROOT, "--oversubscribe", "-np", str(ranks), *prefix, MPI_STATS, *args]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


def machine_free(text):
    result = json.loads(text)
    for entry in result.get("sizes", [result]):
        for key in ("seconds", "threads", "ranks"):
            entry.pop(key, None)
    result.pop("seconds", None)
    return result


CASES = [
    ["64", "200", "--seed", "5", "--curve", "--counts"],
    ["16,24", "150", "--boundary", "periodic", "--observables", "--points", "21", "--curve",
     "--estimate-pc", "--counts"],
    ["12", "7", "--threads", "2", "--first-trial", "1000"],  # fewer trials than threads in all
    ["--shape", "24x10", "120", "--directions", "--observables", "--points", "11", "--counts"],
]

failures = 0
for case in CASES:
    one = subprocess.run([STATS, *case, "--json"], capture_output=True, text=True, check=True)
    for ranks in (1, 2, 4):
        run = mpirun(ranks, [*case, "--json"])
        if run.returncode != 0:
            print(f"FAIL {ranks} ranks {case}: exit {run.returncode}: {run.stderr}")
            failures += 1
            continue
        shared = json.loads(run.stdout)
        if machine_free(run.stdout) != machine_free(one.stdout):
            print(f"FAIL {ranks} ranks {case}: the output differs from one process's")
            failures += 1
        entries = shared.get("sizes", [shared])
        if any(entry.get("ranks") != ranks for entry in entries):
            print(f"FAIL {ranks} ranks {case}: ranks not reported")
            failures += 1

# A bad argument: every rank refuses it alike; rank 0 says so once (mpirun adds its own
# notice of the exit status after it).
bad = mpirun(3, ["64", "many"])
message = ("percolation-stats-mpi: TRIALS must be a whole number from 1 to 100000000, "
           "not 'many' (see --help)")
if bad.returncode == 0 or bad.stdout or bad.stderr.splitlines()[0] != message \
        or bad.stderr.count("percolation-stats-mpi:") != 1:
    print(f"FAIL bad argument: exit {bad.returncode}, stderr {bad.stderr!r}")
    failures += 1

# --target-error would have each rank's pilot allot trials of its own: refused, as alike.
target = mpirun(2, ["16,32", "1000", "--boundary", "periodic", "--estimate-pc",
                    "--target-error", "1e-3"])
if target.returncode == 0 or target.stdout or "--target-error allots trials from a pilot" \
        not in target.stderr.splitlines()[0]:
    print(f"FAIL --target-error: exit {target.returncode}, stderr {target.stderr!r}")
    failures += 1

# A grid no rank can hold: the job ends with the reason, not a hang. The address-space limit is
# read before the trials, so the refusal usually comes then; a rank that still runs out while
# allocating names itself.
limit = ["sh", "-c", 'ulimit -v 1500000 && exec "$0" "$@"']
short = mpirun(2, ["20000", "4", "--threads", "1"], prefix=limit)
# Whichever rank aborts first prints its line; a rank other than 0 names itself.
reason = re.compile(r"percolation-stats-mpi: (not enough memory on rank \d|"
                    r"(rank \d+: )?a 20000 x 20000 grid needs)")
if short.returncode == 0 or not reason.search(short.stderr):
    print(f"FAIL memory: exit {short.returncode}, stderr {short.stderr!r}")
    failures += 1

# Only rank 1 short of memory: it ends the job, and the line names it.
one_limit = ["sh", "-c",
             'if [ "$OMPI_COMM_WORLD_RANK" = 1 ]; then ulimit -v 1500000; fi; exec "$0" "$@"']
alone = mpirun(2, ["20000", "4", "--threads", "1"], prefix=one_limit)
if alone.returncode == 0 or "percolation-stats-mpi: rank 1: " not in alone.stderr:
    print(f"FAIL one rank: exit {alone.returncode}, stderr {alone.stderr!r}")
    failures += 1

print("mpi: all agree" if failures == 0 else f"mpi: {failures} failures")
sys.exit(1 if failures else 0)
