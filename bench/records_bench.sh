#!/usr/bin/env bash
# Speed and memory of the record file reader and qx-records.
#
#   bench/records_bench.sh [build folder]
#
# A fully recorded 1 GiB card image (2,097,152 sectors, DATA and CTRL
# records of 1 to 500 bytes, from `qx-cardgen random --seed 1`) is read by
# harvest into a binary record file of about 1 GiB (4.3 million records).
# Then, all from the page cache:
#
# 1. qx-records-bench on that file: the time to the first rows, the index
#    and the overview (target: both within 2 s), the line index, searches
#    over the whole file (target: each at most 1.5 s), and the peak memory
#    (target: at most 64 MiB + 16 bytes per record).
# 2. qx-records csv of the file against harvest writing the ascii listing
#    of the same card, in BENCH_ROUNDS rounds (default 5) taking the two in
#    turn, each into a file; the best times (target: qx-records csv at most
#    twice harvest's time, that is at least half its speed).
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

records=$work/records_1g.dat
if [ ! -f "$records" ]; then
  "$bin/harvest" "driver=$image" "recordoutput=$records" prompt=0 > /dev/null
fi
cat "$records" > /dev/null   # into the page cache
echo "record file: $(stat -c %s "$records") bytes"

status=0
"$bin/qx-records-bench" "$records" | tee "$work/reader.txt"
grep -q OVER "$work/reader.txt" && status=1

# Runs a command once, its output into $work/out; prints "<seconds> <peak KiB>".
measure() {
  local start end
  rm -f "$work/out"
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" > "$work/out" || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time.out")"
}

rounds=${BENCH_ROUNDS:-5}
best_harvest=
best_csv=
peak_csv=0
for _ in $(seq "$rounds"); do
  read -r t m < <(measure "$bin/harvest" "driver=$image" "recordoutput=$work/out.lst" format=ascii prompt=0)
  rm -f "$work/out.lst"
  if [ -z "$best_harvest" ] || (( $(echo "$t < $best_harvest" | bc -l) )); then best_harvest=$t; fi
  read -r t m < <(measure "$bin/qx-records" csv "$records")
  if [ -z "$best_csv" ] || (( $(echo "$t < $best_csv" | bc -l) )); then best_csv=$t; fi
  (( m > peak_csv )) && peak_csv=$m
done
rm -f "$work/out"
ratio=$(echo "$best_csv / $best_harvest" | bc -l)
verdict=ok
(( $(echo "$ratio > 2" | bc -l) )) && { verdict="OVER 2x"; status=1; }
printf 'harvest ascii listing: %7.3f s (best of %d)\n' "$best_harvest" "$rounds"
printf 'qx-records csv:        %7.3f s  %5.2f x harvest (target <= 2)  peak %d KiB  %s\n' \
  "$best_csv" "$ratio" "$peak_csv" "$verdict"
exit $status
