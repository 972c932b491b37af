#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: every command, its man page (found by man) and its
# bash completion, which offers the command's options and the words an option takes.
# Usage: installed.sh BUILD_DIR
set -u
build=$1
# shellcheck source=tests/process/common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

cmake --install "$build" --prefix "$work/prefix" > install.log 2>&1 || fail "install: $(tail -n 3 install.log)"
for command in percolation percolation-stats percolation-exact percolation-graph; do
    [[ -x prefix/bin/$command ]] || fail "$command is not installed"
    page=$(MANPATH=$work/prefix/share/man man -w "$command" 2> /dev/null)
    [[ $page == "$work/prefix/share/man/man1/$command.1" ]] || fail "man $command: '$page'"
    # The page lists what --help lists, so an option added to one is in the other.
    MANWIDTH=200 MANPATH=$work/prefix/share/man man -P cat "$command" 2> /dev/null > man.txt
    for option in $(prefix/bin/"$command" --help | grep -oE '^  (-h, )?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+'); do
        grep -qe "$option" man.txt || fail "man $command lacks $option"
    done
    [[ -f prefix/share/bash-completion/completions/$command ]] || fail "no completion of $command"
done

# What completing a word offers: COMP_WORDS as bash sets it, the last word the one completed.
offered() {
    local command=$1
    shift
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        "_${1//-/_}"; printf "%s\n" "${COMPREPLY[@]}"' _ \
        "prefix/share/bash-completion/completions/$command" "$command" "$@" | sort | tr '\n' ' '
}
touch run.json runs.txt
while IFS='|' read -r command words expected; do
    read -ra typed <<< "$words"
    [[ $words == *" " ]] && typed+=("")  # completing a word not yet begun
    got=$(offered "$command" "${typed[@]}")
    [[ $got == "$expected" ]] || fail "$command $words<TAB>: '$got', not '$expected'"
done << 'CASES'
percolation-stats|--lat|--lattice 
percolation-stats|--lattice |cubic honeycomb square triangular 
percolation-stats|--boundary p|periodic 
percolation-stats|--save ru|run.json runs.txt 
percolation-stats|--seed | 
percolation-stats|--exa|--exact 
percolation-exact|--boundary |open periodic 
percolation-graph|--order |adaptive-degree degree install.log man.txt prefix run.json runs.txt uniform 
percolation-graph|--base |0 1 auto 
percolation|--comp|--compress 
CASES
finish
