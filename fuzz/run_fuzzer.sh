#!/usr/bin/env bash
# Runs the built convert_fuzzer for a bounded time over the committed seeds, then replays every saved
# regression input. Fails when either finds a crash, a sanitizer report, a broken check or a hang.
# The committed corpus is only read: inputs found on the way go to a scratch corpus under build/.
#
#   fuzz/run_fuzzer.sh [SECONDS]      (default 60; build first with the "fuzz" preset)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
fuzzer=build/fuzz/fuzz/convert_fuzzer
scratch=build/fuzz/scratch-corpus
artifacts=build/fuzz/artifacts/
# The writers report the capped output as a failed write on stderr; libFuzzer keeps its own report.
options=(-close_fd_mask=2 -rss_limit_mb=2048 -timeout=10)
export LSAN_OPTIONS="suppressions=$PWD/tests/support/leak_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

[ -x "$fuzzer" ] || { echo "no $fuzzer: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 2; }
rm -rf "$scratch"
mkdir -p "$scratch" "$artifacts"

status=0
echo "-- fuzzing for ${seconds}s from fuzz/corpus"
if ! "$fuzzer" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$artifacts" "$scratch" fuzz/corpus; then
  echo "convert_fuzzer found a failing input, saved under $artifacts; minimize it and add it to fuzz/regressions/" >&2
  status=1
fi

shopt -s nullglob
regressions=(fuzz/regressions/*)
if [ ${#regressions[@]} -gt 0 ]; then
  echo "-- replaying ${#regressions[@]} saved regression inputs"
  for input in "${regressions[@]}"; do
    if ! "$fuzzer" "${options[@]}" -artifact_prefix="$artifacts" "$input"; then
      echo "regression input still fails: $input" >&2
      status=1
    fi
  done
fi
exit $status
