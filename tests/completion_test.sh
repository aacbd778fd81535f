#!/usr/bin/env bash
# The bash completion script, sourced by a plain bash as a user's shell does, completes options,
# option values, format switches and .wfm files (names with blanks kept whole).
set -euo pipefail
script=$1
# shellcheck source=/dev/null
source "$script"
complete -p morvane | grep -q -- '-F _morvane'

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
touch scope.wfm 'run 2.WFM' notes.txt
mkdir data

failures=0
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _morvane
    local got=''
    if [[ ${#COMPREPLY[@]} -gt 0 ]]; then
        got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' '|')
    fi
    if [[ $got != "$expected" ]]; then
        echo "completing [$*]: expected '$expected', got '$got'" >&2
        failures=$((failures + 1))
    fi
}

expect 'data|run 2.WFM|scope.wfm|' morvane ''
expect 'scope.wfm|' morvane -t csv s
expect '--frames=|' morvane --fr
expect '--jobs=|--json|' morvane --info --j
expect '-t|' morvane -t
expect 'mat|mcad|mlab|' morvane -t m
expect 'mat|mcad|mlab|' morvane --to = m
expect '--to=mat|--to=mcad|--to=mlab|' morvane --to=m
expect 'csv|mat|mcad|mlab|npy|png|svg|txt|' morvane --to =
expect 'rows-down|rows-up|' morvane --orientation rows
expect 'lf|' morvane --line-ends l
expect '--time=|' morvane --ti
expect '' morvane -t csv --time s
expect '' morvane -t csv --every=''
expect 'data|' morvane -d ''
expect 'notes.txt|' morvane -o n
expect '/MCAD|/MLAB|' morvane scope.wfm /M
expect "scope.wfm|" morvane -- s
expect "" morvane -t x
exit $((failures > 0))
