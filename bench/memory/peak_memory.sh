#!/usr/bin/env bash
# Peak resident memory and wall time of whole conversions: int16 records of 1, 10 and 100 million
# points and a 2000 x 1024 waveform database, each to /CSV and /MLAB. The writers are meant to need
# the same memory whatever the length of the record; this shows whether they do.
#
#   bench/memory/peak_memory.sh [SCRATCH_DIR]
#
# Inputs and outputs go to a scratch directory (default: a new one under build/) that is removed
# afterwards; each output is deleted as soon as it is measured. The 100-million-point /CSV output is
# about 3 GB. MORVANE_THREADS is passed through to the program. Uses the default build's tools.
set -euo pipefail
cd "$(dirname "$0")/../.."
make_wfm=${MAKE_WFM:-build/default/make_wfm}
morvane=${MORVANE:-build/default/morvane}
for tool in "$make_wfm" "$morvane" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool (cmake --workflow --preset default builds the tools)" >&2; exit 2; }
done

if [ $# -ge 1 ]; then
  mkdir -p "$1"
  scratch=$(mktemp -d "$1/peak_memory.XXXXXX")
else
  mkdir -p build
  scratch=$(mktemp -d build/peak_memory.XXXXXX)
fi
trap 'rm -rf "$scratch"' EXIT

# The largest case needs its 200 MB input and a 3 GB output at once.
needed_kb=$((4 * 1024 * 1024))
free_kb=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$needed_kb" ]; then
  echo "only $((free_kb / 1024)) MB free in $scratch; about $((needed_kb / 1024)) MB are needed" >&2
  exit 2
fi

# "h:mm:ss" or "m:ss.ss" as seconds.
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"; }

# measure CASE INPUT SWITCH
measure() {
  local name=$1 input=$2 switch=$3 output="$scratch/out.txt" report="$scratch/time.txt"
  if ! /usr/bin/time -v -o "$report" "$morvane" "$input" "$switch" "$output" >/dev/null; then
    echo "conversion failed: $name $switch" >&2
    exit 1
  fi
  local rss wall bytes
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
  wall=$(seconds "$(awk -F': ' '/Elapsed \(wall clock\) time/ { print $2 }' "$report")")
  bytes=$(stat -c %s "$output")
  rm -f "$output"
  printf '%-22s %-6s %12s %14s %10s\n' "$name" "$switch" "$((bytes / 1024 / 1024))" "$rss" "$wall"
}

echo "morvane: $morvane, MORVANE_THREADS=${MORVANE_THREADS:-(machine default)}"
printf '%-22s %-6s %12s %14s %10s\n' case format "output MB" "peak RSS KB" "wall s"
for points in 1000000 10000000 100000000; do
  input="$scratch/int16-$points.wfm"
  "$make_wfm" "$input" --encoding int16 --points "$points" --pattern sine
  for switch in /CSV /MLAB; do measure "int16 $((points / 1000000))M points" "$input" "$switch"; done
  rm -f "$input"
done

input="$scratch/database.wfm"
"$make_wfm" "$input" --database --columns 2000 --rows 1024 --pattern sine
for switch in /CSV /MLAB; do measure "database 2000x1024" "$input" "$switch"; done
rm -f "$input"
