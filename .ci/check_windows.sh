#!/usr/bin/env bash
# The Windows build: cross-built with the windows preset, its test suite run under wine64, then
# morvane.exe run beside the Linux build (build/default, made first) on the same inputs: the shipped
# examples and generated files of every kind, in every layout the Windows build has, through both
# command-line forms and their failures. Every output file, every message on either stream and
# every exit status must be the same byte for byte.
#
#   .ci/check_windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

export WINEDEBUG=-all
export WINEPREFIX=$root/build/windows/wine-prefix
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
linux=$root/build/default/morvane
make_wfm=$root/build/default/make_wfm
[ -x "$linux" ] && [ -x "$make_wfm" ] || { echo "build the default preset first" >&2; exit 1; }

# The first start makes the prefix (some seconds) and starts wine's services, which keep the streams
# they are given: they get none of ours. A server that stays up keeps every later start short.
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -p 2>/dev/null || wineserver -p 2>/dev/null || true
"$wine" wineboot -i > /dev/null 2>&1 < /dev/null || true
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || wineserver -k 2>/dev/null || true' EXIT

echo "== Windows build and tests under wine"
cmake --workflow --preset windows
windows=$root/build/windows/morvane.exe
x86_64-w64-mingw32-objdump -p "$windows" | awk '/DLL Name/ { print $3 }' | sort -u > "$root/build/windows/imports.txt"
if grep -viE '^(kernel32|msvcrt|shell32|user32|advapi32|ws2_32|api-ms-win-.*)\.dll$' "$root/build/windows/imports.txt"; then
  echo "morvane.exe needs a DLL that Windows does not have" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"; /usr/lib/wine/wineserver64 -k 2>/dev/null || wineserver -k 2>/dev/null || true' EXIT
inputs=$work/inputs
mkdir -p "$inputs"
cp examples/*.wfm "$inputs/"
# One file of each kind the reader knows: every encoding, both byte orders, every version, several
# frames with filler around them, and databases in both storage orders.
"$make_wfm" "$inputs/int8_v1.wfm" --version 1 --encoding int8 --points 300 --scale 0.01 --pattern random
"$make_wfm" "$inputs/int32_big.wfm" --big-endian --encoding int32 --points 400 --scale 1e-7 --offset 0.5
"$make_wfm" "$inputs/float32.wfm" --encoding float32 --points 500 --pattern sine --hoffset -1e-4
"$make_wfm" "$inputs/float64_v2.wfm" --version 2 --encoding float64 --points 250 --interval 2.5e-9
"$make_wfm" "$inputs/framed.wfm" --frames 3 --points 200 --precharge 16 --postcharge 8 --label "CH4 probe"
"$make_wfm" "$inputs/db_columns.wfm" --database --storage 5 --columns 30 --rows 12 --pattern random
"$make_wfm" "$inputs/db_big_v2.wfm" --database --version 2 --big-endian --columns 20 --rows 8
printf 'not a waveform file at all' > "$inputs/garbage.wfm"
head -c 600 examples/scope.wfm > "$inputs/truncated.wfm"

# The formats of the Windows build, from its own help.
formats=$("$wine" "$windows" --help | sed -n 's/^       morvane -t \([a-z|]*\) .*/\1/p' | tr '|' ' ')
[ -n "$formats" ] || { echo "no format list in morvane.exe --help" >&2; exit 1; }
echo "formats of the Windows build: $formats"

# runs NAME ARGS...: each build in a folder of its own holding the same inputs; what it prints and
# answers goes to NAME.out, NAME.err and NAME.status there.
runs=0
run() {
  local name=$1
  shift
  for side in linux windows; do
    (
      cd "$work/$side"
      set +e
      if [ $side = linux ]; then
        "$linux" "$@" > "$name.out" 2> "$name.err"
      else
        "$wine" "$windows" "$@" > "$name.out" 2> "$name.err"
      fi
      echo $? > "$name.status"
    )
  done
  runs=$((runs + 1))
}
mkdir -p "$work/linux" "$work/windows"
cp "$inputs"/*.wfm "$work/linux/"
cp "$inputs"/*.wfm "$work/windows/"

echo "== the specified form"
run usage_none
run usage_help "/?"
run usage_one scope.wfm
run usage_lower scope.wfm /csv
run usage_order scope.wfm out.csv /CSV
run usage_four scope.wfm /CSV a b
run same_name scope.wfm /TXT scope.wfm
run same_derived copy.csv /CSV
run missing nosuch.wfm /CSV
run missing_named nosuch.wfm /MLAB out.dat
cp "$inputs/scope.wfm" "$work/linux/wave"
cp "$inputs/scope.wfm" "$work/windows/wave"
run derived_no_dot wave /TXT
for switch in /CSV /TXT /MCAD /MLAB; do
  for input in "$inputs"/*.wfm; do
    file=$(basename "$input")
    run "derived_${file%.wfm}_${switch#/}" "$file" "$switch"
    run "named_${file%.wfm}_${switch#/}" "$file" "$switch" "${file%.wfm}.${switch#/}.given"
  done
done

echo "== the converter form"
for format in $formats; do
  for input in "$inputs"/*.wfm; do
    file=$(basename "$input")
    run "t_${file%.wfm}_$format" -t "$format" -o "${file%.wfm}.t.$format" "$file"
  done
  run "t_all_$format" -q -t "$format" -d "all_$format" scope.wfm frames.wfm database.wfm bigendian_v2.wfm
done
for options in "--frames all" "--table" "--exact" "--nan nan" "--line-ends lf" "--points 10:40 --every 3" \
               "--time -1e-4:1e-4" "--orientation rows-down" "--orientation 4" "--no-header" "--header-file x.hdr"; do
  for format in csv mlab; do
    for file in scope.wfm frames.wfm database.wfm; do
      tag=$(printf '%s' "$options" | tr -c 'a-z0-9' '_')
      # shellcheck disable=SC2086 # the options are words
      run "o_${tag}_${format}_${file%.wfm}" -t "$format" $options -o "o_${tag}_${format}_${file%.wfm}.out" "$file"
    done
  done
done
run info scope.wfm --info
run info_json --info --json scope.wfm database.wfm frames.wfm
run stdout_data -t csv -o - frames.wfm
run version --version

echo "== the release ZIP"
cpack --preset windows
zip=$root/build/windows/morvane-$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -1)-win64.zip
[ -f "$zip" ] || { echo "no $zip" >&2; exit 1; }
unzip -q "$zip" -d "$work/unzipped"
listing=$(cd "$work/unzipped" && find . -type f | sort | tr '\n' ' ')
folder=./$(basename "$zip" .zip)
expected="$folder/LICENSE $folder/README.md $folder/examples/bigendian_v2.wfm $folder/examples/database.wfm \
$folder/examples/frames.wfm $folder/examples/persistence.wfm $folder/examples/scope.wfm $folder/morvane.exe "
[ "$listing" = "$expected" ] || { echo "the ZIP holds: $listing" >&2; exit 1; }
# As the README has a user run it: from the unpacked folder, on a shipped example.
(cd "$work/unzipped/$folder" && "$wine" morvane.exe examples/scope.wfm /CSV > ../zip.out)
cmp "$work/unzipped/$folder/examples/scope.csv" "$work/linux/scope.csv"

echo "== $runs runs on each side compared"
# The Windows prefix keeps nothing in the folders; only the outputs, messages and statuses are there.
if ! diff -r "$work/linux" "$work/windows"; then
  echo "morvane.exe and the Linux build differ" >&2
  exit 1
fi
echo "morvane.exe writes and says what the Linux build does: $(find "$work/linux" -type f | wc -l) files alike"
