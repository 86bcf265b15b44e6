#!/usr/bin/env bash
# Speed and memory of the record file reader and qx-records.
#
#   bench/records_bench.sh [build folder]
#
# Two fully recorded 1 GiB card images (2,097,152 sectors): the random one
# (DATA and CTRL records of 1 to 500 bytes, from `qx-cardgen random --seed
# 1`, 4.3 million records) and a realistic one (22.5 million instrument
# lines like `00:00:00.100,21.03,101325.0,0.0001200,OK` recorded by
# `qx-cardgen record`; see bench_image.sh). Each is read by harvest into a
# binary record file of about 1 GiB. Then, for each, from the page cache:
#
# 1. qx-records-bench on that file: the time to the first rows, the index
#    and the overview (target: both within 2 s), the line index, searches
#    over the whole file (target: each at most 1.5 s), and the peak memory
#    (target: at most 64 MiB + 16 bytes per record).
# 2. qx-records csv of the file against harvest writing the ascii listing
#    of the same card, in BENCH_ROUNDS rounds (default 5) taking the two in
#    turn, each into a file; the best times (target: qx-records csv at most
#    twice harvest's time, that is at least half its speed). The listing
#    holds the recorded bytes as they are, so the target is taken with
#    --encoding raw; the default, valid UTF-8, is timed beside it.
# 3. qx-records lines and field (the second column) of the file, best of
#    the rounds, with their peak memory.
#
# Needs harvest, qx-records, qx-records-bench and qx-cardgen in <build>/bin
# and GNU time (/usr/bin/time, Debian package `time`). BENCH_DIR names the
# work folder (default: a fresh one under /tmp, removed at the end); it
# needs about 4 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
. "$here/bench_image.sh"
bench_tools harvest qx-records qx-records-bench qx-cardgen /usr/bin/time
bench_work qx_records_bench
bench_image

bench_record_image

# Runs a command once, its output into $work/out; prints "<seconds> <peak KiB>".
measure() {
  local start end
  rm -f "$work/out"
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" > "$work/out" || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time.out")"
}

# keep_least <variable> <seconds>: the variable takes the seconds when it is
# empty or holds more.
keep_least() {
  local -n least=$1
  if [ -z "$least" ] || (( $(echo "$2 < $least" | bc -l) )); then least=$2; fi
}

rounds=${BENCH_ROUNDS:-5}
status=0

# bench_card <card image> <record file>
bench_card() {
  local card=$1 records=$2 t m
  if [ ! -f "$records" ]; then
    "$bin/harvest" "driver=$card" "recordoutput=$records" prompt=0 > /dev/null
  fi
  cat "$records" > /dev/null   # into the page cache
  echo "record file: $(stat -c %s "$records") bytes"

  "$bin/qx-records-bench" "$records" | tee "$work/reader.txt"
  grep -q OVER "$work/reader.txt" && status=1

  local best_harvest= best_csv= peak_csv=0 best_utf8= best_lines= peak_lines=0 best_field= peak_field=0
  for _ in $(seq "$rounds"); do
    read -r t m < <(measure "$bin/harvest" "driver=$card" "recordoutput=$work/out.lst" format=ascii prompt=0)
    rm -f "$work/out.lst"
    keep_least best_harvest "$t"
    read -r t m < <(measure "$bin/qx-records" csv "$records" --encoding raw)
    keep_least best_csv "$t"
    (( m > peak_csv )) && peak_csv=$m
    read -r t m < <(measure "$bin/qx-records" csv "$records")
    keep_least best_utf8 "$t"
    (( m > peak_csv )) && peak_csv=$m
    read -r t m < <(measure "$bin/qx-records" lines "$records")
    keep_least best_lines "$t"
    (( m > peak_lines )) && peak_lines=$m
    read -r t m < <(measure "$bin/qx-records" field "$records" --column 2)
    keep_least best_field "$t"
    (( m > peak_field )) && peak_field=$m
  done
  rm -f "$work/out"
  local ratio verdict=ok
  ratio=$(echo "$best_csv / $best_harvest" | bc -l)
  (( $(echo "$ratio > 2" | bc -l) )) && { verdict="OVER 2x"; status=1; }
  printf 'harvest ascii listing: %7.3f s (best of %d)\n' "$best_harvest" "$rounds"
  printf 'qx-records csv (raw):  %7.3f s  %5.2f x harvest (target <= 2)  peak %d KiB  %s\n' \
    "$best_csv" "$ratio" "$peak_csv" "$verdict"
  printf 'qx-records csv (utf8): %7.3f s  %5.2f x harvest\n' "$best_utf8" "$(echo "$best_utf8 / $best_harvest" | bc -l)"
  printf 'qx-records lines:      %7.3f s  peak %d KiB\n' "$best_lines" "$peak_lines"
  printf 'qx-records field:      %7.3f s  peak %d KiB\n' "$best_field" "$peak_field"
}

echo "== the random card"
bench_card "$image" "$work/records_1g.dat"
echo "== the realistic card"
bench_card "$record_image" "$work/readings_1g.dat"
exit $status
