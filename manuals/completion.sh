#!/usr/bin/env bash
# Writes the bash completion of a command from its own --help: the options it lists, file names
# for those that take a FILE, and for an option that takes one of a few words, the words its
# check's refusal names ("--model must be site or bond, not ...").
# Usage: completion.sh OUTPUT PROGRAM NAME [OPERANDS...]
#   OPERANDS: arguments that let the command reach its checks of the options' values.
set -euo pipefail
output=$1 program=$2 name=$3
shift 3
operands=("$@")

help=$("$program" --help)
# "  -h, --help   ..." and "  --seed S   ...": each option and the name of its value, if it takes
# one (one space after the option; the description starts after two or more).
options=$(awk '/^  (-[A-Za-z], )?--[a-z]/ {
    sub(/^  (-[A-Za-z], )?/, ""); value = ($0 ~ /^--[a-z0-9-]+ [A-Z]/) ? $2 : ""
    print $1, value }' <<< "$help")

cases=() valued=() names=()
while read -r option value; do
    names+=("$option")
    [[ -z $value ]] && continue
    if [[ $value == FILE* ]]; then
        cases+=("$option) files=1 ;;")
        continue
    fi
    refusal=$("$program" "$option" '?' "${operands[@]}" 2>&1 >/dev/null || true)
    # The items of "must be a, b or c, not": the plain words among them, and file names too
    # when one of them is a file.
    items=$(sed -n "s/^.*$option must be \(.*\), not .*$/\1/p" <<< "$refusal" |
        sed 's/,\{0,1\} or /\n/g; s/, /\n/g')
    choices=$(grep -x '[A-Za-z0-9][A-Za-z0-9_-]*' <<< "$items" | tr '\n' ' ' | sed 's/ $//' || true)
    if [[ -z $choices ]]; then
        valued+=("$option")
    elif grep -q 'file' <<< "$items"; then
        cases+=("$option) choices='$choices' files=1 ;;")
    else
        cases+=("$option) choices='$choices' ;;")
    fi
done <<< "$options"

function=_$(tr -c 'A-Za-z0-9\n' _ <<< "$name")
join() {
    local IFS='|'
    echo "$*"
}
{
    echo "# bash completion of $name, made from its --help; see $name(1)"
    echo "$function() {"
    echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} choices="" files=""'
    echo '    COMPREPLY=()'
    echo '    case $prev in'
    for line in "${cases[@]}"; do
        echo "    $line"
    done
    ((${#valued[@]} > 0)) && echo "    $(join "${valued[@]}")) return ;;"
    echo '    *)'
    echo '        if [[ $cur == -* ]]; then'
    echo "            choices='${names[*]}'"
    echo '        else'
    echo '            files=1'
    echo '        fi'
    echo '        ;;'
    echo '    esac'
    echo '    mapfile -t COMPREPLY < <(compgen -W "$choices" -- "$cur")'
    echo '    if [[ -n $files ]]; then'
    echo '        mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur")'
    echo '    fi'
    echo '}'
    echo "complete -o filenames -F $function $name"
} > "$output.tmp"
mv "$output.tmp" "$output"
