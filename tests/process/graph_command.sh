#!/usr/bin/env bash
# percolation-graph run as a user runs it: help and version, every kind of bad usage refused in
# one line with status 2, bad files in one line with status 1 and the line's number, the
# formats read alike, the binary form written whole and read back to the same figures, the
# plot, the JSON, and a run stopped by a signal.
# Usage: graph_command.sh PERCOLATION_GRAPH
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$program" --help > help.txt || fail "--help: status $?"
grep -q '^Usage: percolation-graph' help.txt || fail "--help: $(head -1 help.txt)"
[[ $("$program" --version) =~ ^percolation-graph\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version"

printf '0 1\n1 2\n2 0\n2 3\n' > small.txt
# (arguments, what the one line on standard error must hold)
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086
    "$program" $args > out.txt 2> err.txt
    status=$?
    [[ $status -eq 2 ]] || fail "$args: status $status, not 2"
    [[ $(wc -l < err.txt) -eq 1 ]] || fail "$args: not one line: $(cat err.txt)"
    grep -qF -- "$expected" err.txt || fail "$args: says $(cat err.txt), not $expected"
    [[ ! -s out.txt ]] || fail "$args: wrote $(head -c 80 out.txt)"
done << 'EOF'
|GRAPH and TRIALS are missing
small.txt|TRIALS is missing
small.txt 0|TRIALS must be a whole number from 1 to 100000000, not '0'
small.txt 10 extra|unexpected argument 'extra'
--generate er:100:3 10 small.txt|unexpected argument
--generate er:100|percolation-graph: TRIALS is missing
--generate er:100 10|--generate must be er:N:MEAN_DEGREE
--generate er:100:0 10|not 'er:100:0'
--generate regular:11:3 10|N * K even
small.txt 10 --model edge|--model must be site or bond, not 'edge'
small.txt 10 --order|--order
small.txt 10 --order nothing-here|--order must be uniform, degree, adaptive-degree, or a file of scores, not 'nothing-here'
small.txt 10 --model bond --order adaptive-degree|adaptive-degree removes nodes
small.txt 10 --points 1|--points must be a whole number from 2 to 1000000, not '1'
small.txt 10 --points 5 --p 0.5|do not go together
small.txt 10 --p 1.5|--p must be
small.txt 10 --seed -1|--seed must be a whole number
small.txt 10 --threads 0|--threads must be a whole number from 1 to 4096, not '0'
small.txt 10 --self-loops maybe|--self-loops must be keep or drop
small.txt 10 --base 2|--base must be 0, 1 or auto, not '2'
--generate er:100:3 10 --base 1|are for a graph read from a file
small.txt 10 --bogus|--bogus
small.txt 10 --save out.json --plot ./out.json|--plot and --save name one file, 'out.json': each needs a file of its own
small.txt 10 --write-binary g.bin --save g.bin|--write-binary and --save name one file
EOF

# Bad files: one line naming the file and the line, status 1, nothing on standard output.
printf '0 1\n2\n' > one-id.txt
printf '0 1\n1 -4\n' > negative.txt
printf '# only comments\n' > empty.txt
printf '0 1\n0 99999999999\n' > huge.txt
printf '%%%%MatrixMarket matrix coordinate pattern general\n3 3 2\n1 2\n' > short.mtx
printf '\x01\xff 1\nbad\x1b[31m\n' > control.txt
printf '1\n2\n' > two-scores.txt
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086
    "$program" $args > out.txt 2> err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "$args: status $status, not 1: $(cat err.txt)"
    [[ $(wc -l < err.txt) -eq 1 ]] || fail "$args: not one line: $(cat err.txt)"
    grep -qF -- "$expected" err.txt || fail "$args: says $(cat err.txt), not $expected"
    [[ ! -s out.txt ]] || fail "$args: wrote $(head -c 80 out.txt)"
    if grep -qP '[\x00-\x08\x0b-\x1f\x7f-\xff]' err.txt; then fail "$args: raw bytes echoed"; fi
done << 'EOF'
missing.txt 5|cannot read 'missing.txt'
one-id.txt 5|one-id.txt: line 2: expected two node ids (u v), found one: '2'
negative.txt 5|line 2: node id '-4' is negative
empty.txt 5|the graph is empty
huge.txt 5|line 2: node id '99999999999' is past 4294967294
short.mtx 5|the size line says 2 entries, but the file holds 1
control.txt 5|line 2: expected two node ids (u v), found one: 'bad\x1b[31m'
small.txt 5 --order two-scores.txt|two-scores.txt holds 2 scores, where the graph has 4 nodes
EOF

# One node and its self-loop dropped: a site to open, but no edge for bonds.
printf '0 0\n' > loop.txt
"$program" loop.txt 5 > out.txt 2> err.txt || fail "one node: $(cat err.txt)"
grep -q '1 node, 0 edges; 1 self-loop dropped$' out.txt || fail "one node: $(head -1 out.txt)"
"$program" loop.txt 5 --model bond > out.txt 2> err.txt
[[ $? -eq 1 ]] || fail "one node, bonds: status not 1"
grep -q 'the graph has no edge for bond percolation to open' err.txt ||
    fail "one node, bonds: $(cat err.txt)"
"$program" loop.txt 5 --self-loops keep --model bond > out.txt 2> err.txt ||
    fail "one node, its loop kept: $(cat err.txt)"
grep -q '1 node, 1 edge$' out.txt || fail "one node, its loop kept: $(head -1 out.txt)"

# The same graph as an edge list of numbers, of names, as Matrix Market and in binary: the
# same figures; the binary form written whole.
printf '1 2\n2 3\n3 1\n3 4\n4 5\n6 7\n' > numbers.txt
printf 'a b\nb c\nc a\nc d\nd e\nf g\n' > names.txt
printf '%%%%MatrixMarket matrix coordinate pattern symmetric\n7 7 6\n2 1\n3 2\n3 1\n4 3\n5 4\n7 6\n' > graph.mtx
for model in site bond; do
    "$program" numbers.txt 50 --model "$model" --points 5 --json --write-binary graph.bin > a.json ||
        fail "numbers"
    for other in names.txt graph.mtx graph.bin; do
        "$program" "$other" 50 --model "$model" --points 5 --json > b.json || fail "$other"
        diff <(sed -E 's/"graph":\{[^}]*\},//' a.json | timeless /dev/stdin) \
            <(sed -E 's/"graph":\{[^}]*\},//' b.json | timeless /dev/stdin) > /dev/null ||
            fail "$model: $other differs from the edge list"
    done
done
[[ $(head -c 8 graph.bin) == PERCGRPH ]] || fail "the binary form's magic"
[[ -z $(find . -name '.graph.bin.partial-*') ]] || fail "a partial binary file left"

# The JSON's shape, and the plot.
"$program" --generate er:2000:4 20 --order uniform,degree --points 11 --json --plot plot.svg \
    > run.json || fail "two orders"
/usr/bin/python3 - run.json << 'EOF' || fail "the JSON's shape"
import json, sys
run = json.load(open(sys.argv[1]))
assert run["graph"]["nodes"] == 2000 and run["graph"]["edges"] == 4000, run["graph"]
assert [o["order"] for o in run["orders"]] == ["uniform", "degree"]
rows = run["orders"][0]["rows"]
assert len(rows) == 11 and set(rows[0]) == {"p", "S", "S_error", "second", "second_error", "chi",
                                            "chi_error", "clusters", "clusters_error"}
assert rows[-1]["S"] > 0.9 and rows[0]["S"] == 0
# An attack on the hubs breaks the giant sooner than random failure.
assert run["orders"][1]["rows"][5]["S"] < rows[5]["S"]
assert 0.2 < run["orders"][0]["largest_jump"]["p"] < 0.35
EOF
grep -q '<svg' plot.svg || fail "no SVG in the plot"
# A file's name in the plot is XML's text, and a bad score file is refused before any trial.
cp small.txt 'a&b<c>.txt'
"$program" 'a&b<c>.txt' 5 --plot named.svg > /dev/null || fail "a name with & and <"
/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' named.svg ||
    fail "the plot of a&b<c>.txt is not well-formed XML"
start=$(date +%s)
"$program" --generate er:300000:4 200 --order uniform,missing.txt > /dev/null 2> err.txt
[[ $? -eq 2 && $(($(date +%s) - start)) -lt 3 ]] || fail "a missing score file after an order"
grep -q 'degree' plot.svg || fail "the plot has no legend for degree"

# Parts saved with --save and their own --first-trial merge into the whole run's figures; a
# trial in two parts, another graph, options beside --merge and damaged files are refused.
"$program" --generate er:5000:3 40 --seed 2 --points 5 --json > whole.json || fail "whole run"
"$program" --generate er:5000:3 25 --seed 2 --points 5 --save a.json > /dev/null || fail "part a"
"$program" --generate er:5000:3 15 --seed 2 --points 5 --first-trial 25 --save b.json \
    > /dev/null || fail "part b"
"$program" --merge b.json a.json --json --save merged.json > merged.out || fail "--merge"
/usr/bin/python3 - whole.json merged.out << 'EOF' || fail "the merged parts are not the whole run"
import json, sys
whole, merged = (json.load(open(f)) for f in sys.argv[1:])
assert whole["trials"] == merged["trials"] == 40
for a, b in zip(whole["orders"][0]["rows"], merged["orders"][0]["rows"]):
    for key in a:
        assert abs(a[key] - b[key]) <= 1e-12 * max(1, abs(a[key])), (key, a[key], b[key])
EOF
"$program" --merge merged.json > /dev/null || fail "a merged run merges again"
"$program" --generate er:5000:4 5 --seed 2 --points 5 --save other.json > /dev/null
printf '{"saved": "percolation-graph run", "version": 1}' > damaged.json
while IFS='|' read -r files status expected; do
    # shellcheck disable=SC2086
    "$program" --merge $files > out.txt 2> err.txt
    [[ $? -eq $status ]] || fail "--merge $files: status not $status: $(cat err.txt)"
    grep -qF -- "$expected" err.txt || fail "--merge $files: says $(cat err.txt)"
    [[ ! -s out.txt ]] || fail "--merge $files: wrote $(head -c 80 out.txt)"
done << 'EOF'
a.json a.json|1|trials 0 to 24 are in two of the runs
a.json other.json|1|'other.json' is a run of another graph than 'a.json'
damaged.json|1|damaged.json: not a run saved by percolation-graph --save, or damaged
small.txt|1|small.txt: not a run saved by percolation-graph --save
a.json --seed 3|2|--seed does not go with --merge
|2|--merge needs the saved runs
EOF

# Stopped by a signal: its line and status, nothing written.
"$program" --generate er:300000:4 1000000 --threads 2 > out.txt 2> err.txt &
pid=$!
sleep 1.5
kill -INT "$pid"
wait "$pid"
status=$?
[[ $status -eq 130 ]] || fail "SIGINT: status $status: $(cat err.txt)"
grep -q 'stopped by SIGINT before the trials finished; no figures are written' err.txt || fail "SIGINT: $(cat err.txt)"
[[ ! -s out.txt ]] || fail "SIGINT: output written"

finish
