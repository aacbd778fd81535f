#!/usr/bin/env bash
# Regenerates the seed corpus of convert_fuzzer from make_wfm files: every version, byte order and
# encoding, multi-frame vectors and both database storage orders, a few hundred points each.
# Each seed starts with the control byte (see convert_fuzzer.cpp) and, for some, the request bytes.
#
#   fuzz/make_seeds.sh [path/to/make_wfm]     (default build/default/make_wfm)
set -euo pipefail
cd "$(dirname "$0")/.."
make_wfm=${1:-build/default/make_wfm}
out=fuzz/corpus
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$out"
rm -f "$out"/*

formats=(csv txt mcad mlab)
request_bytes_follow=4
compare_buffered_input=8

# seed NAME FLAGS REQUEST-HEX -- make_wfm options...
# REQUEST-HEX is empty or the seven request bytes, e.g. "02 01 09 60 0a 60 05". The formats take
# turns, so that every kind of file meets every format somewhere.
seeds=0
seed() {
  local name=$1 flags=$2 request=$3
  shift 4
  local format=$((seeds % 4 + 1))
  seeds=$((seeds + 1))
  "$make_wfm" "$scratch/w.wfm" "$@"
  local control=$(( (format - 1) | flags ))
  [ -n "$request" ] && control=$(( control | request_bytes_follow ))
  {
    printf "\\x$(printf %02x "$control")"
    for byte in $request; do printf "\\x$byte"; done
    cat "$scratch/w.wfm"
  } > "$out/$name.${formats[format - 1]}"
}

for version in 1 2 3; do
  for order in little big; do
    endian=(); [ "$order" = big ] && endian=(--big-endian)

    for encoding in int8 int16 int32 float32 float64; do
      # Every third seed also checks the buffered input against the in-memory one.
      flags=0; [ $((seeds % 3)) -eq 0 ] && flags=$compare_buffered_input
      seed "v$version-$order-$encoding" $flags "" -- \
        --version "$version" "${endian[@]}" --encoding "$encoding" --points 256 --pattern sine \
        --scale 0.01 --offset -0.5 --hoffset -0.064 --label "seed $seeds"
    done

    # Four frames inside precharge and postcharge: the run's first frame, and frames 2 to the
    # last with the header values in a separate file, in two threads with small blocks.
    frames=(--version "$version" "${endian[@]}" --encoding int16 --points 64 --frames 4 --precharge 6
            --postcharge 10 --pattern random)
    seed "v$version-$order-frames" 0 "" -- "${frames[@]}"
    seed "v$version-$order-frames-2-last" 0 "00 03 09 60 0a 60 05" -- "${frames[@]}"

    for storage in 4 5; do
      database=(--version "$version" "${endian[@]}" --database --columns 24 --rows 12 --storage "$storage"
                --pattern sine --interval 2e-6 --hoffset -1e-5 --vinterval 0.25 --voffset -1.5)
      seed "v$version-$order-db$storage" $compare_buffered_input "" -- "${database[@]}"
      # Columns traversal (orientation 3 or 4), points 9 to 8 from the end, header values in the
      # output itself.
      seed "v$version-$order-db$storage-columns" 0 "0$(( 2 + storage % 2 )) 05 11 58 09 09 00" -- "${database[@]}"
    done
  done
done

# The formats of the converter form alone, rows 4 and up in the order of the codes: the row's low
# two bits in bits 0-1 of the control byte, the others from bit 4.
array_seed() {
  local name=$1 row=$2 extension=$3 request=$4
  shift 5
  "$make_wfm" "$scratch/w.wfm" "$@"
  local control=$(( (row & 3) | (row >> 2 << 4) ))
  [ -n "$request" ] && control=$(( control | request_bytes_follow ))
  {
    printf "\\x$(printf %02x "$control")"
    for byte in $request; do printf "\\x$byte"; done
    cat "$scratch/w.wfm"
  } > "$out/$name.$extension"
}
for array in "4 npy" "5 mat" "6 png" "7 svg"; do
  read -r row extension <<<"$array"
  array_seed "v3-little-frames-2-last" "$row" "$extension" "00 00 09 60 0a 60 05" -- \
    --encoding int16 --points 64 --frames 4 --pattern random
  array_seed "v2-big-db4-rows-down" "$row" "$extension" "01 00 05 58 00 00 00" -- \
    --version 2 --big-endian --database --columns 24 --rows 12 --storage 4 --pattern sine
done

echo "$(ls "$out" | wc -l) seeds, $(du -sh "$out" | cut -f1) in $out"
