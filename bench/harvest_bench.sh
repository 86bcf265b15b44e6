#!/usr/bin/env bash
# Reading speed and memory of harvest.
#
#   bench/harvest_bench.sh [build folder]
#
# 1. A fully recorded 1 GiB card image (2,097,152 sectors, DATA and CTRL
#    records of 1 to 500 bytes, from `qx-cardgen random`) is read by harvest
#    in binary, raw and ascii format and copied by cp, all from the page
#    cache, in BENCH_ROUNDS rounds (default 5) that take cp and the three
#    formats in turn; prints each best time, its ratio to cp, and the peak
#    memory of harvest. Targets: binary and raw at most 1.5 x cp, ascii at
#    most 3 x, peak memory at most 16 MiB. Then the reading alone, into
#    /dev/null.
# 2. A sparse 2 TiB image with a short recording: harvest's total time and
#    the number of probes and sector reads its focus search made (from
#    qx-harvest-bench, harvest with those counts on standard error).
#
# Needs the programs harvest, qx-harvest-bench and qx-cardgen in
# <build>/bin and GNU time (/usr/bin/time, Debian package `time`).
# BENCH_DIR names the work folder (default: a fresh one under /tmp,
# removed at the end); it needs about 3 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
. "$here/bench_image.sh"
bench_tools harvest qx-harvest-bench qx-cardgen /usr/bin/time
harvest=$bin/harvest
harvest_bench=$bin/qx-harvest-bench
cardgen=$bin/qx-cardgen
bench_work qx_harvest_bench
bench_image

# Runs a command once; prints "<seconds> <peak KiB>". Its standard error is
# kept in $work/run.err.
measure() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" > /dev/null 2> "$work/run.err" || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time.out")"
}

# Rounds of cp and the three formats in turn, so that a slower spell of the
# machine (other work, write-back) falls on all of them alike; each figure
# is the best of its rounds, the memory the peak of all.
rounds=${BENCH_ROUNDS:-5}
formats=(binary raw ascii)
declare -A best peak
for _ in $(seq "$rounds"); do
  for what in cp "${formats[@]}"; do
    rm -f "$work/out.dat"
    if [ "$what" = cp ]; then
      read -r t m < <(measure cp "$image" "$work/out.dat")
    else
      read -r t m < <(measure "$harvest" "driver=$image" "recordoutput=$work/out.dat" "format=$what" prompt=0)
    fi
    if [ -z "${best[$what]:-}" ] || (( $(echo "$t < ${best[$what]}" | bc -l) )); then best[$what]=$t; fi
    (( m > ${peak[$what]:-0} )) && peak[$what]=$m
  done
done
rm -f "$work/out.dat"

t_cp=${best[cp]}
printf '%-8s %7.3f s  (best of %d)\n' cp "$t_cp" "$rounds"
status=0
for format in "${formats[@]}"; do
  t=${best[$format]}
  m=${peak[$format]}
  ratio=$(echo "$t / $t_cp" | bc -l)
  limit=1.5
  [ "$format" = ascii ] && limit=3
  verdict=ok
  (( $(echo "$ratio > $limit" | bc -l) )) && { verdict="OVER ${limit}x"; status=1; }
  (( m > 16384 )) && { verdict="$verdict, OVER 16 MiB"; status=1; }
  printf '%-8s %7.3f s  %5.2f x cp (target <= %s)  peak %6d KiB  %s\n' "$format" "$t" "$ratio" "$limit" "$m" "$verdict"
done

# The reading alone: harvest in raw format into /dev/null.
read -r t m < <(measure "$harvest" "driver=$image" "recordoutput=/dev/null" format=raw prompt=0)
printf 'reading alone (raw into /dev/null): %7.3f s\n' "$t"

# The focus search on a sparse 2 TiB image (2^32 - 1 sectors).
big=$work/card_2t.img
rm -f "$big"
"$cardgen" prepare "$big" --sectors 4294967295 > /dev/null
head -c 200000 /dev/urandom > "$work/short.bin"
"$cardgen" record "$big" "$work/short.bin" > /dev/null
read -r t m < <(measure "$harvest_bench" "driver=$big" "recordoutput=$work/out.dat" prompt=0)
reads=$(sed -n "s/^focus search: //p" "$work/run.err")
printf '2 TiB sparse, short recording: %7.3f s, focus search: %s, peak %d KiB\n' "$t" "$reads" "$m"
rm -f "$big" "$work/out.dat"
exit $status
