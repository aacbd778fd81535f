#!/usr/bin/env bash
# Builds examples/consumer, a program of another project, against the Morvane package installed
# under PREFIX alone, runs it on the shipped examples and checks what it says and writes.
#
#   .ci/check_consumer.sh PREFIX      (run from a tree whose build/default has the program)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/install_expectations.sh
prefix=$1
build=$PWD/build/consumer
examples=$prefix/share/doc/morvane/examples

rm -rf "$build"
# Only the staged prefix may provide Morvane: the source and build trees must not leak in.
configured=$(cmake -S examples/consumer -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
cmake --build "$build" >/dev/null
summary=$build/wfm_summary

# The version reaches the package's config and the library's header.
version=$(built_version)
grep -qxF -- "-- Morvane $version from $prefix/lib/cmake/Morvane" <<<"$configured" \
  || { echo "find_package(Morvane) did not find version $version under $prefix:" >&2; echo "$configured" >&2; exit 1; }
if "$summary" >/dev/null 2>"$build/usage.txt"; then echo "no arguments were not refused" >&2; exit 1; fi
grep -qF "(Morvane $version)" "$build/usage.txt" || { echo "the library's kVersion is not $version" >&2; exit 1; }

out=$("$summary" "$examples/scope.wfm")
echo "$out"
grep -qx "$examples/scope.wfm: version 3, waveform \"CH1\", 2000 points, 1 frame" <<<"$out"
grep -q '^lowest -' <<<"$out"
grep -q '^highest [0-9]' <<<"$out"

out=$("$summary" "$examples/database.wfm")
echo "$out"
grep -q '^busiest cell [0-9]* hits at ' <<<"$out"

# The library's conversion to a stream writes what the program writes to a file.
scratch=$(mktemp -d)
for format in csv txt mlab; do
  switch=/$(tr a-z A-Z <<<"$format")
  for example in scope database bigendian_v2; do
    "$summary" "$examples/$example.wfm" "$format" >"$scratch/library.out"
    build/default/morvane "$examples/$example.wfm" "$switch" "$scratch/program.out" >/dev/null
    cmp "$scratch/library.out" "$scratch/program.out"
  done
done
rm -rf "$scratch"

if "$summary" "$examples/missing.wfm" 2>"$build/error.txt"; then
  echo "a missing file was not refused" >&2; exit 1
fi
grep -q "Cannot open $examples/missing.wfm for reading" "$build/error.txt"
echo "consumer: built against the staged package, its summaries and conversions as expected"
