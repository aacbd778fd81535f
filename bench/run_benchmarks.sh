#!/usr/bin/env bash
# The benchmark suite: times morvane on large synthetic files and sets each figure beside
# references measured on the same files in the same run, in alternating runs:
#   - the I/O floor (bench/honest_floor.cpp): the output's size written from a warm buffer with every
#     trick of morvane's own output (an unnamed file, the whole size set aside, 2 MiB pieces, link
#     and rename) and none of its work; cat of morvane's output into a new file beside it, for
#     reference;
#   - the baseline converter (bench/baseline_converter.cpp): the plain per-sample conversion,
#     whose output must be byte-identical to morvane's (checked with cmp for every case).
#   - for the arrays (-t npy, -t mat), the I/O floor alone: no baseline converter writes them.
# Every output is removed before each timed run: a rename over an existing file makes ext4 flush it.
# Morvane and the floor are timed on all CPUs, on two (taskset -c 0,1) and on one (taskset -c 0);
# --cpus LIST narrows "all" to LIST, and the two and the one to its first two and its first.
# Instructions per point come from perf when the machine exposes the counter, otherwise from
# callgrind on a file of the same shape with 1/20 of the points; both subtract a one-point (one-row)
# baseline so that start-up does not count.
#
# Prints a markdown report on the standard output; progress goes to the standard error.
set -euo pipefail
export LC_ALL=C  # "." in EPOCHREALTIME and in every printed number
started=$(date -u "+%Y-%m-%d %H:%M UTC")

usage() {
  cat <<'EOF'
usage: bench/run_benchmarks.sh [--quick] [options]

  --quick            1/10 of the points, 3 runs each (a few minutes)
  --runs N           timed runs of morvane and of the I/O floors (5; quick: 3)
  --baseline-runs N  timed runs of the baseline converter (3)
  --dir DIR          scratch directory (build/bench-data); the run removes its files afterwards
  --no-instructions  skip the instruction counts
  --no-build         use the binaries in build/default as they are
  --morvane PATH     time this morvane binary instead of build/default's (for before/after figures)
  --cpus LIST        run everything on these CPUs (a taskset list such as 8-15): "all CPUs" means
                     them, 2 CPUs their first two and 1 CPU their first (default: every CPU, 0,1, 0)
  --help             this text
EOF
}

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/default
data=$root/build/bench-data
quick=0
runs=
baseline_runs=
count_instructions=1
do_build=1
morvane_source=
cpu_list=

while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --baseline-runs) baseline_runs=$2; shift ;;
    --dir) data=$2; shift ;;
    --no-instructions) count_instructions=0 ;;
    --no-build) do_build=0 ;;
    --morvane) morvane_source=$2; shift ;;
    --cpus) cpu_list=$2; shift ;;
    --help | -h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done

if [ "$quick" = 1 ]; then
  scale=10
  : "${runs:=3}"
  needed_mb=300
else
  scale=1
  : "${runs:=5}"
  # Three outputs of the largest case (morvane's, the baseline's, the floor's copy) and the inputs;
  # the picture's 100 M-point file and its /MLAB output come after them.
  needed_mb=1800
fi
: "${baseline_runs:=3}"

log() { echo "$*" >&2; }
die() { log "run_benchmarks: $*"; exit 1; }

# --- build ---------------------------------------------------------------------------------------
if [ "$do_build" = 1 ]; then
  log "building the default preset..."
  build_log=$(mktemp)
  if ! (cd "$root" && cmake --preset default && cmake --build --preset default --target morvane make_wfm \
        baseline_converter honest_floor) >"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    die "build failed"
  fi
  rm -f "$build_log"
fi
if [ -n "$morvane_source" ]; then
  revision="morvane from $morvane_source"
else
  morvane_source=$build/morvane
  revision=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  [ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ] && revision="$revision + local changes"
  revision="revision $revision"
fi
for tool in "$morvane_source" "$build/make_wfm" "$build/bench/baseline_converter" "$build/bench/honest_floor"; do
  [ -x "$tool" ] || die "$tool is missing; run without --no-build"
done

# --- scratch directory ---------------------------------------------------------------------------
mkdir -p "$data"
data=$(cd "$data" && pwd)
free_mb=$(df -Pm "$data" | awk 'NR == 2 { print $4 }')
[ "$free_mb" -ge "$needed_mb" ] || die "$data has $free_mb MB free; the run needs about $needed_mb MB"
cleanup() {
  rm -f "$data"/*.wfm "$data"/*.out "$data"/*.log "$data"/times0 "$data"/times1
  rm -rf "$data/bin"
}
trap cleanup EXIT
cleanup

# Private copies: others rebuilding build/default during the run must not change what is timed.
mkdir "$data/bin"
cp "$morvane_source" "$data/bin/morvane"
cp "$build/make_wfm" "$build/bench/baseline_converter" "$build/bench/honest_floor" "$data/bin/"
morvane=$data/bin/morvane
make_wfm=$data/bin/make_wfm
baseline=$data/bin/baseline_converter
floor_writer=$data/bin/honest_floor

# The CPUs of a taskset list such as 8-15,20, one per line, in order.
cpus_of_list() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}

# CPU sets timed: all (or --cpus), its first two and its first (where the process may use that many).
cpu_sets=(all)
if [ -n "$cpu_list" ]; then
  command -v taskset >/dev/null && taskset -c "$cpu_list" true 2>/dev/null || die "cannot run on CPUs $cpu_list"
  mapfile -t listed < <(cpus_of_list "$cpu_list")
  two_cpus="${listed[0]},${listed[1]:-${listed[0]}}"
  one_cpu=${listed[0]}
  [ "${#listed[@]}" -ge 3 ] || die "--cpus needs at least three CPUs"
else
  two_cpus=0,1
  one_cpu=0
fi
command -v taskset >/dev/null && taskset -c "$two_cpus" true 2>/dev/null && cpu_sets+=("$two_cpus")
command -v taskset >/dev/null && taskset -c "$one_cpu" true 2>/dev/null && cpu_sets+=("$one_cpu")
set_label() {  # set_label CPUS: how the report names a CPU set
  if [ "$1" = all ]; then echo "all${cpu_list:+ ($cpu_list)}"; else echo "$1"; fi
}
pinned() {  # pinned CPUS COMMAND...
  local cpus=$1
  shift
  if [ "$cpus" = all ] && [ -z "$cpu_list" ]; then
    "$@"
  else
    taskset -c "$([ "$cpus" = all ] && echo "$cpu_list" || echo "$cpus")" "$@"
  fi
}

# --- instruction counter -------------------------------------------------------------------------
counter=none
if [ "$count_instructions" = 1 ]; then
  if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
    counter=perf
  elif command -v valgrind >/dev/null; then
    counter=callgrind
  else
    log "neither a perf instruction counter nor valgrind: no instruction counts"
  fi
fi

# --- measuring -----------------------------------------------------------------------------------
# Children's CPU seconds (user + system) between two `times` snapshots taken in this shell (a
# subshell would see only its own children).
cpu_between() {
  awk 'NR == 2 || NR == 4 {
         for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t[NR] += p[1] * 60 + p[2] }
       }
       END { printf "%.6f", t[4] - t[2] }' "$1" "$2"
}

# measure STDOUT COMMAND...: runs it once; sets wall and cpu (seconds).
measure() {
  local sink=$1
  shift
  local t0 t1 status=0
  times >"$data/times0"
  t0=$EPOCHREALTIME
  "$@" >"$sink" 2>"$data/command.log" || status=$?
  t1=$EPOCHREALTIME
  times >"$data/times1"
  if [ "$status" != 0 ]; then
    cat "$data/command.log" >&2
    die "failed ($status): $*"
  fi
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  cpu=$(cpu_between "$data/times0" "$data/times1")
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
    END { if (NR % 2) printf "%.6f", v[(NR + 1) / 2]; else printf "%.6f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# User-space instructions of one run of COMMAND..., all threads.
instructions_of() {
  local log_file=$data/counter.log
  case $counter in
    perf)
      perf stat -x, -e instructions:u -o "$log_file" "$@" >/dev/null 2>&1 || die "failed under perf: $*"
      awk -F, '$3 ~ /^instructions/ { print $1 }' "$log_file"
      ;;
    callgrind)
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$log_file" ||
        die "failed under callgrind: $*"
      awk '/Collected :/ { print $NF }' "$log_file"
      ;;
  esac
  rm -f "$log_file"
}

# Instructions per point of PROGRAM FORMAT between the baseline file and the counted file.
per_point() {
  local program=$1 format=$2 counted=$3 counted_points=$4 baseline=$5 baseline_points=$6
  local big small
  big=$(instructions_of "$program" "$counted" "$format" "$data/counted.out")
  rm -f "$data/counted.out"
  small=$(instructions_of "$program" "$baseline" "$format" "$data/counted.out")
  rm -f "$data/counted.out"
  awk -v a="$big" -v b="$small" -v n="$counted_points" -v m="$baseline_points" \
    'BEGIN { printf "%.0f", (a - b) / (n - m) }'
}

# --- cases ---------------------------------------------------------------------------------------
rows_md=()
array_md=()
refs_md=()
floor_md=()
progress_md=()
fsync_md=()
picture_md=()
mismatches=0

# run_case NAME FORMAT POINTS INPUT [COUNTED COUNTED_POINTS BASELINE BASELINE_POINTS]
run_case() {
  local name=$1 format=$2 points=$3 input=$4
  local out=$data/morvane.out floor=$data/floor.out baseline_out=$data/baseline.out
  local walls=() cpus=() baselines=() i cpu_set bytes
  # Untimed: the size for the floor, and warm caches for everyone.
  rm -f "$out"
  measure /dev/null pinned all "$morvane" "$input" "$format" "$out"
  bytes=$(stat -c %s "$out")
  for cpu_set in "${cpu_sets[@]}"; do
    local set_walls=() floors=() cats=() ratios=()
    log "$name on CPUs $cpu_set: morvane, floor and cat ${runs}x each, in turn"
    for ((i = 0; i < runs; i++)); do
      rm -f "$out"
      measure /dev/null pinned "$cpu_set" "$morvane" "$input" "$format" "$out"
      set_walls+=("$wall")
      [ "$cpu_set" = all ] && { walls+=("$wall"); cpus+=("$cpu"); }
      rm -f "$floor"
      measure /dev/null pinned "$cpu_set" "$floor_writer" "$floor" "$bytes"
      floors+=("$wall")
      ratios+=("$(awk -v w="${set_walls[-1]}" -v f="$wall" 'BEGIN { printf "%.6f", w / f }')")
      rm -f "$floor"
      measure "$floor" pinned "$cpu_set" cat "$out"
      cats+=("$wall")
      rm -f "$floor"
    done
    local w f c low high
    w=$(median "${set_walls[@]}")
    f=$(median "${floors[@]}")
    c=$(median "${cats[@]}")
    low=$(printf '%s\n' "${ratios[@]}" | sort -g | head -1)
    high=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)
    [ "$cpu_set" = all ] && floor_all=$f
    floor_md+=("$(awk -v name="$name" -v set="$(set_label "$cpu_set")" -v w="$w" -v f="$f" -v c="$c" -v lo="$low" -v hi="$high" \
      'BEGIN { printf "| %s | %s | %.3f | %.3f | %.3f | %.2f | %.2f to %.2f | %.2f |", name, set, w, f, c, w / f, lo, hi, w / c }')")
  done
  for ((i = 0; i < baseline_runs; i++)); do
    rm -f "$baseline_out"
    measure /dev/null "$baseline" "$input" "$format" "$baseline_out"
    baselines+=("$wall")
  done
  local identical=yes
  if ! cmp -s "$out" "$baseline_out"; then
    identical=NO
    mismatches=$((mismatches + 1))
    log "$name: the baseline's output differs from morvane's: $(cmp "$out" "$baseline_out" 2>&1 | head -1)"
  fi
  rm -f "$out" "$baseline_out"

  local instr=— baseline_instr=— instr_ratio=—
  if [ "$counter" != none ] && [ $# -ge 8 ]; then
    log "$name: instructions ($counter)"
    instr=$(per_point "$morvane" "$format" "$5" "$6" "$7" "$8")
    baseline_instr=$(per_point "$baseline" "$format" "$5" "$6" "$7" "$8")
    instr_ratio=$(awk -v a="$instr" -v b="$baseline_instr" 'BEGIN { printf "%.3f", a / b }')
  fi

  local w c p
  w=$(median "${walls[@]}")
  c=$(median "${cpus[@]}")
  p=$(median "${baselines[@]}")
  rows_md+=("$(awk -v name="$name" -v n="$points" -v b="$bytes" -v w="$w" -v c="$c" -v ipp="$instr" 'BEGIN {
    printf "| %s | %d | %.1f | %.3f | %.3f | %.1f | %.0f | %s |", name, n, b / 1e6, w, c, n / w / 1e6, b / w / 1e6, ipp
  }')")
  refs_md+=("$(awk -v name="$name" -v n="$points" -v b="$bytes" -v w="$w" -v f="$floor_all" -v p="$p" \
    -v pipp="$baseline_instr" -v ir="$instr_ratio" -v same="$identical" 'BEGIN {
    printf "| %s | %.3f | %.0f | %.3f | %.2f | %s | %.2f | %.3f | %s | %s |",
      name, f, b / f / 1e6, p, n / p / 1e6, pipp, w / f, w / p, ir, same
  }')")
}

# with_and_without OPTION TABLE NAME FORMAT INPUT: the same conversion without OPTION and with it,
# in turn, on all CPUs and on CPUs 0 and 1; a row of the two medians goes to the array TABLE.
with_and_without() {
  local option=$1 name=$3 format=$4 input=$5 out=$data/morvane.out cpu_set i
  local -n table=$2
  for cpu_set in "${cpu_sets[@]}"; do
    [ "$cpu_set" = "$one_cpu" ] && continue
    local offs=() ons=()
    log "$name on CPUs $cpu_set: without and with $option ${runs}x each, in turn"
    for ((i = 0; i < runs; i++)); do
      rm -f "$out"
      measure /dev/null pinned "$cpu_set" "$morvane" "$input" "$format" "$out"
      offs+=("$wall")
      rm -f "$out"
      measure /dev/null pinned "$cpu_set" "$morvane" "$option" "$input" "$format" "$out"
      ons+=("$wall")
    done
    rm -f "$out"
    table+=("$(awk -v name="$name" -v set="$(set_label "$cpu_set")" -v off="$(median "${offs[@]}")" \
      -v on="$(median "${ons[@]}")" 'BEGIN { printf "| %s | %s | %.3f | %.3f | %.3f |", name, set, off, on, on / off }')")
  done
}

# run_array_case NAME FORMAT POINTS INPUT: an array format of the converter form (-t FORMAT)
# against the I/O floor for the same number of bytes, in alternating runs on each CPU set; there is
# no baseline converter for arrays. Rows go to array_md.
run_array_case() {
  local name=$1 format=$2 points=$3 input=$4 out=$data/morvane.out floor=$data/floor.out cpu_set i bytes
  rm -f "$out"
  measure /dev/null pinned all "$morvane" -q -t "$format" -o "$out" "$input"
  bytes=$(stat -c %s "$out")
  for cpu_set in "${cpu_sets[@]}"; do
    local walls=() floors=()
    log "$name on CPUs $cpu_set: morvane and floor ${runs}x each, in turn"
    for ((i = 0; i < runs; i++)); do
      rm -f "$out"
      measure /dev/null pinned "$cpu_set" "$morvane" -q -t "$format" -o "$out" "$input"
      walls+=("$wall")
      rm -f "$floor"
      measure /dev/null pinned "$cpu_set" "$floor_writer" "$floor" "$bytes"
      floors+=("$wall")
      rm -f "$floor"
    done
    array_md+=("$(awk -v name="$name" -v set="$(set_label "$cpu_set")" -v n="$points" -v b="$bytes" -v w="$(median "${walls[@]}")" \
      -v f="$(median "${floors[@]}")" 'BEGIN {
      printf "| %s | %s | %d | %.1f | %.3f | %.3f | %.2f |", name, set, n, b / 1e6, w, f, w / f
    }')")
  done
  rm -f "$out"
}

# Progress off (the error stream is a file, so the meter stays away) and drawn into that file with
# --progress. The database layouts report after every line, the most often of any writer.
run_progress() { with_and_without --progress progress_md "$@"; }

# --fsync waits for the disk before the output takes its name, and for the folder after.
run_fsync() { with_and_without --fsync fsync_md "$@"; }

# run_picture NAME INPUT: a PNG of INPUT (the default size) and its /MLAB conversion, in turn, on all
# CPUs and on CPUs 0 and 1; a row of the two medians goes to picture_md. The picture reads every
# sample as /MLAB does, so it must take less time.
run_picture() {
  local name=$1 input=$2 out=$data/morvane.out picture=$data/picture.png cpu_set i
  for cpu_set in "${cpu_sets[@]}"; do
    [ "$cpu_set" = "$one_cpu" ] && continue
    local mlabs=() pictures=()
    log "$name on CPUs $cpu_set: /MLAB and -t png ${runs}x each, in turn"
    for ((i = 0; i < runs; i++)); do
      rm -f "$out"
      measure /dev/null pinned "$cpu_set" "$morvane" "$input" /MLAB "$out"
      mlabs+=("$wall")
      rm -f "$picture"
      measure /dev/null pinned "$cpu_set" "$morvane" -q -t png -o "$picture" "$input"
      pictures+=("$wall")
    done
    rm -f "$out" "$picture"
    picture_md+=("$(awk -v name="$name" -v set="$(set_label "$cpu_set")" -v mlab="$(median "${mlabs[@]}")" \
      -v png="$(median "${pictures[@]}")" 'BEGIN { printf "| %s | %s | %.3f | %.3f | %.3f |", name, set, mlab, png, png / mlab }')")
  done
}

make_input() {  # make_input FILE OPTIONS...
  local file=$1
  shift
  "$make_wfm" "$file" "$@" >/dev/null || die "make_wfm $*"
}

# make_vector_inputs NAME POINTS SMALL OPTIONS...: NAME.wfm of POINTS points, NAME_small.wfm of SMALL
# and NAME_one.wfm of one; sets count_args, the files whose instructions run_case counts.
make_vector_inputs() {
  local name=$1 full=$2 fewer=$3
  shift 3
  make_input "$data/$name.wfm" "$@" --points "$full"
  make_input "$data/${name}_small.wfm" "$@" --points "$fewer"
  make_input "$data/${name}_one.wfm" "$@" --points 1
  if [ "$counter" = perf ]; then
    count_args=("$data/$name.wfm" "$full" "$data/${name}_one.wfm" 1)
  else
    count_args=("$data/${name}_small.wfm" "$fewer" "$data/${name}_one.wfm" 1)
  fi
}

points=$((10000000 / scale))
small=$((points / 20))
frame_points=$((2000000 / scale))
frame_small=$((frame_points / 20))
columns=4000
rows=$((4000 / scale))
rows_small=$((rows / 20 > 1 ? rows / 20 : 2))

# Full-scale int16 sine with a trigger inside the record and nanosecond times, so the time column
# carries exponents.
int16=(--encoding int16 --pattern sine --scale 1e-4 --interval 1e-9 --hoffset -2e-3 --label CH1)
log "making int16 files ($points points)"
make_vector_inputs int16 "$points" "$small" "${int16[@]}"
run_case "int16 → /CSV" /CSV "$points" "$data/int16.wfm" "${count_args[@]}"
run_case "int16 → /MLAB" /MLAB "$points" "$data/int16.wfm" "${count_args[@]}"
run_progress "int16 → /CSV" /CSV "$data/int16.wfm"
run_fsync "int16 → /MLAB" /MLAB "$data/int16.wfm"
run_array_case "int16 → npy" npy "$points" "$data/int16.wfm"
run_array_case "int16 → mat" mat "$points" "$data/int16.wfm"
rm -f "$data"/int16*.wfm

# Random float32 values print all seven significant digits.
float32=(--encoding float32 --pattern random --interval 2e-10 --hoffset -1e-4)
log "making float32 files ($points points)"
make_vector_inputs float32 "$points" "$small" "${float32[@]}"
run_case "float32 → /CSV" /CSV "$points" "$data/float32.wfm" "${count_args[@]}"
rm -f "$data"/float32*.wfm

# Five frames; the command line exports the first only.
int8=(--encoding int8 --frames 5 --pattern sine --scale 0.04 --interval 4e-9 --hoffset -1e-3)
log "making int8 5-frame files ($frame_points points per frame)"
make_vector_inputs int8 "$frame_points" "$frame_small" "${int8[@]}"
run_case "int8 5 frames → /CSV" /CSV "$frame_points" "$data/int8.wfm" "${count_args[@]}"
rm -f "$data"/int8*.wfm

# A 4000 × 4000 database of random counts 0..999; the smaller files keep the 4000-cell rows.
database=(--database --columns "$columns" --pattern random --interval 1e-8 --hoffset -5e-6 --vinterval 0.01
  --voffset -5)
log "making database files ($columns x $rows)"
make_input "$data/db.wfm" "${database[@]}" --rows "$rows"
make_input "$data/db_small.wfm" "${database[@]}" --rows "$rows_small"
make_input "$data/db_one.wfm" "${database[@]}" --rows 1
count_args=("$data/db_small.wfm" $((columns * rows_small)) "$data/db_one.wfm" "$columns")
[ "$counter" = perf ] && count_args=("$data/db.wfm" $((columns * rows)) "$data/db_one.wfm" "$columns")
run_case "database → /CSV" /CSV $((columns * rows)) "$data/db.wfm" "${count_args[@]}"
run_case "database → /MLAB" /MLAB $((columns * rows)) "$data/db.wfm" "${count_args[@]}"
run_progress "database → /MLAB" /MLAB "$data/db.wfm"
run_fsync "database → /MLAB" /MLAB "$data/db.wfm"
rm -f "$data"/db*.wfm

# A picture of 100 M int16 points against the /MLAB text of the same file.
picture_points=$((100000000 / scale))
log "making the picture's int16 file ($picture_points points)"
make_input "$data/picture.wfm" "${int16[@]}" --points "$picture_points"
run_picture "int16 $((picture_points / 1000000)) M points → png" "$data/picture.wfm"
rm -f "$data"/picture.wfm

# --- report --------------------------------------------------------------------------------------
case $counter in
  perf) counted="perf stat -e instructions:u on the full files" ;;
  callgrind) counted="callgrind on files of the same shape with 1/20 of the points" ;;
  *) counted="not counted" ;;
esac
echo "## Morvane benchmarks$([ "$quick" = 1 ] && echo " (quick)")"
echo
echo "- cores (nproc): $(nproc); CPU: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "- $revision; $started"
echo "- medians of $runs runs (morvane, I/O floors) and $baseline_runs runs (baseline); MB = 10^6 bytes of output"
echo "- instructions per point: $counted, minus a one-point (database: one-row) baseline"
echo
echo "| case | points | output MB | morvane s | CPU s | Mpoints/s | MB/s | instructions/point |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows_md[@]}"
echo
echo "Against the I/O floor, in alternating runs on all CPUs, on CPUs $two_cpus, and on CPU $one_cpu alone. The floor"
echo "writes the output's size from a warm buffer as morvane's output is written (an unnamed file, the whole"
echo "size set aside, 2 MiB pieces, link and rename); cat of the output into a new file is there for"
echo "reference. The range is that of the ratio of each run of morvane to the floor's run beside it."
echo
echo "| case | CPUs | morvane s | floor s | cat s | time ÷ floor | range | time ÷ cat |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${floor_md[@]}"
echo
echo "References on the same files, all CPUs. Ratios are morvane ÷ reference: below 1 is faster or fewer."
echo "Throughput ratios are the inverse of the time ratios. The floor's instructions are in the kernel."
echo
echo "| case | I/O floor s | floor MB/s | baseline s | baseline Mpoints/s | baseline instructions/point | time ÷ floor | time ÷ baseline | instructions ÷ baseline | output identical |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|:---:|"
printf '%s\n' "${refs_md[@]}"
echo
echo "Arrays (the converter form, -t npy and -t mat) against the I/O floor for the same bytes, in"
echo "alternating runs."
echo
echo "| case | CPUs | points | output MB | morvane s | floor s | time ÷ floor |"
echo "|---|---|---:|---:|---:|---:|---:|"
printf '%s\n' "${array_md[@]}"
echo
echo "Progress off (the error stream is a file) and forced on with --progress, in alternating runs."
echo
echo "| case | CPUs | off s | on s | on ÷ off |"
echo "|---|---|---:|---:|---:|"
printf '%s\n' "${progress_md[@]}"
echo
echo "Without and with --fsync (the new text and then the folder's entry wait for the disk), in alternating runs."
echo
echo "| case | CPUs | default s | --fsync s | --fsync ÷ default |"
echo "|---|---|---:|---:|---:|"
printf '%s\n' "${fsync_md[@]}"

echo
echo "A picture (-t png, 1200x600) against the /MLAB text of the same file, in alternating runs."
echo
echo "| case | CPUs | /MLAB s | png s | png ÷ /MLAB |"
echo "|---|---|---:|---:|---:|"
printf '%s\n' "${picture_md[@]}"

[ "$mismatches" = 0 ] || die "$mismatches case(s) where the baseline's output differs from morvane's"
