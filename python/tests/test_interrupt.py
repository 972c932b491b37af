"""Ctrl-C stops every long call: each runs in a child sent SIGINT while it works."""

import signal
import subprocess
import sys
import time

import pytest

# Calls that would each run for minutes; in the first two a single trial takes many seconds.
LONG_CALLS = [
    "threshold_trials(16384, 100, threads=1)",
    "study(8192, 100, boundary='periodic', threads=1)",
    "threshold_trials(2048, 10**6, threads=1)",
    "threshold_trials(512, 10**8, threads=2)",
    "study(512, 10**6, boundary='periodic', threads=1)",
    "study(256, 10**6, observables=True, points=1000, threads=1)",
    "spanning_curve([10**9] * 1000, 46340, points=10**6)",
    "study(64, 10**5, boundary='periodic', points=10**6, threads=1)",  # the curves after
    "order(24000, 1)",  # 2.3 GB written a chunk at a time
    "exact(15)",  # the transfer matrices: a minute or more uncancelled
    "exact(8, boundary='periodic')",
]

CHILD = """
import sys
from percolation import *
print("started", flush=True)
eval(sys.argv[1])
"""


@pytest.mark.parametrize("call", LONG_CALLS)
def test_ctrl_c_stops_a_long_call(call):
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, call],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    assert child.stdout.readline() == "started\n"
    time.sleep(2.5)  # past the setting up, well into the trials
    assert child.poll() is None, f"{call} ended before Ctrl-C: {child.stderr.read()}"
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    try:
        # A hang, not a slow stop, is the fault: on a loaded machine a huge grid's setting up
        # (its two arrays filled) may still be under way; the time taken is printed.
        _, err = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail(f"{call} went on after Ctrl-C")
    stopped = time.monotonic() - sent
    assert child.returncode != 0 and err.rstrip().endswith("KeyboardInterrupt"), err
    print(f"{call}: stopped {stopped:.2f} s after Ctrl-C")
