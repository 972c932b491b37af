#!/usr/bin/env bash
# percolation-stats replaces each file it writes whole or not at all: a full disk, a read-only
# file system or a killed run leaves the earlier file as it was, says what failed in one line
# and still prints the summary.
# Usage: stats_files.sh PERCOLATION_STATS
set -u
program=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The summary's first line, or nothing.
first_line() { head -n 1 "$1" 2>/dev/null; }

# A run that succeeds replaces the earlier files and leaves no temporary file behind.
echo earlier > saved.json
echo earlier > plot.svg
"$program" 32 50 --save saved.json --plot plot.svg --output summary.txt > out.txt 2> err.txt
status=$?
[[ $status -eq 0 ]] || fail "a good run exits with $status"
grep -q '"format":"percolation-stats trials"' saved.json || fail "saved.json not replaced"
grep -q '<svg' plot.svg || fail "plot.svg not replaced"
[[ $(first_line summary.txt) == "grid               32 x 32" ]] || fail "summary.txt: $(first_line summary.txt)"
[[ ! -s out.txt ]] || fail "with --output, standard output should be empty"
partials=(.*partial* *partial*)
[[ ! -e ${partials[0]} && ! -e ${partials[1]} ]] || fail "temporary files left: $(ls -A)"

# Through a symbolic link the target is replaced and the link stays; an existing file keeps its
# mode and group; what a killed run left beside the target goes, and nothing else.
mkdir linked && cd linked || exit 1
echo earlier > target.json
chmod 640 target.json
chgrp "$(id -gn)" target.json
ln -s target.json link.json
touch .target.json.partial-Ab12Cd .target.json.partial-x other.partial-Ab12Cd
"$program" 16 10 --save link.json > /dev/null 2> err.txt || fail "through a link: $(cat err.txt)"
[[ -L link.json ]] || fail "the link was replaced by a file"
grep -q '"format":"percolation-stats trials"' target.json || fail "the link's target not written"
[[ $(stat -c %a target.json) == 640 ]] || fail "the mode became $(stat -c %a target.json)"
[[ ! -e .target.json.partial-Ab12Cd ]] || fail "a killed run's temporary file is left"
[[ -e .target.json.partial-x && -e other.partial-Ab12Cd ]] || fail "other files were removed"
echo earlier > kept.json
chmod 604 kept.json
"$program" 16 10 --save kept.json > /dev/null 2> err.txt || fail "a kept mode: $(cat err.txt)"
[[ $(stat -c %a kept.json) == 604 ]] || fail "the mode 604 became $(stat -c %a kept.json)"
cd .. || exit 1

# A full device: one line naming the file, the summary still printed, status 1.
for option in --save --plot --output; do
    "$program" 32 50 "$option" /dev/full > out.txt 2> err.txt
    status=$?
    [[ $status -eq 1 ]] || fail "$option /dev/full exits with $status"
    [[ $(wc -l < err.txt) -eq 1 ]] && grep -q "cannot write '/dev/full': No space left on device" err.txt ||
        fail "$option /dev/full says: $(cat err.txt)"
    [[ $(first_line out.txt) == "grid               32 x 32" ]] || fail "$option /dev/full: no summary"
done

# A file that cannot be created fails before the trials, with nothing printed.
"$program" 32 50 --save missing/saved.json > out.txt 2> err.txt
status=$?
[[ $status -eq 1 && ! -s out.txt ]] || fail "an unwritable name: status $status, output $(cat out.txt)"
grep -q "cannot write 'missing/saved.json': No such file or directory" err.txt || fail "$(cat err.txt)"

# Killed while it runs, the earlier file is untouched.
cp saved.json before.json
"$program" 256 1000000 --save saved.json --threads 1 > /dev/null 2>&1 &
sleep 0.3
kill -KILL $! 2> /dev/null
wait $! 2> /dev/null
cmp -s saved.json before.json || fail "kill -9 changed the earlier saved file"

# A small file system that fills up, then goes read-only: the earlier file stays whole. This
# needs a private mount namespace, which not every machine grants.
if unshare -rm true 2> /dev/null; then
    unshare -rm bash -s "$program" "$work" > tmpfs.txt 2>&1 <<'INNER'
program=$1
cd "$2" || exit 1
mkdir small && mount -t tmpfs -o size=16k tmpfs small || { echo SKIP; exit 0; }
"$program" 8 3 --save small/saved.json > /dev/null || echo "FAILED: a small save did not fit"
cp small/saved.json earlier.json
"$program" 8 20000 --save small/saved.json > out.txt 2> err.txt
echo "status $?"
grep -q "cannot write 'small/saved.json': No space left on device" err.txt || echo "FAILED: full: $(cat err.txt)"
head -n 1 out.txt | grep -q "^grid" || echo "FAILED: full: no summary"
cmp -s small/saved.json earlier.json || echo "FAILED: full: the earlier file changed"
ls -A small | grep -q partial && echo "FAILED: full: a temporary file was left"
mount -o remount,ro small
# Another command than the one saved: the same would read its finished file, writing nothing.
"$program" 8 4 --save small/saved.json > out.txt 2> err.txt
echo "status $?"
grep -q "cannot write 'small/saved.json': Read-only file system" err.txt || echo "FAILED: read-only: $(cat err.txt)"
cmp -s small/saved.json earlier.json || echo "FAILED: read-only: the earlier file changed"
INNER
    if grep -q SKIP tmpfs.txt; then
        echo "skipped the small file system: cannot mount one here"
    else
        grep FAILED tmpfs.txt && failures=$((failures + 1))
        [[ $(grep -c '^status 1$' tmpfs.txt) -eq 2 ]] || fail "tmpfs runs: $(cat tmpfs.txt)"
    fi
else
    echo "skipped the small file system: no private mount namespace here"
fi

finish
