#!/usr/bin/env bash
# Every name that the installed library defines for the linker is Morvane's own (morvane::) or an
# instance of a template of the standard library: a consumer's names cannot collide with ours.
#
#   .ci/check_symbols.sh PREFIX      (after installing the library under PREFIX)
set -euo pipefail
library=$1/lib/libmorvane.a
# Externally visible definitions only (a local symbol cannot collide), by their mangled names:
# morvane::, its classes' tables, its local statics, and std::.
ours='^_Z(T[VISHW]|GV|GR|Z|Thn?[0-9]+_|Tvn?[0-9]+_n?[0-9]+_)*N?[KVr]*(7morvane|S[tabdios]|9__gnu_cxx)'
symbols=$(nm --defined-only --extern-only "$library" | awk 'NF >= 3 { print $3 }' | sort -u)
foreign=$(printf '%s\n' "$symbols" | grep -Ev -e "$ours" -e '^DW\.ref\.' -e '^__gxx_personality_v0$' -e '^$' || true)
if [ -n "$foreign" ]; then
  echo "libmorvane.a defines names outside morvane::" >&2
  printf '%s\n' "$foreign" | c++filt >&2
  exit 1
fi
echo "libmorvane.a: $(printf '%s\n' "$symbols" | grep -c 7morvane) names of morvane::, and no other names but std's"
