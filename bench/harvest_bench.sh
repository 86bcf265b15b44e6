#!/usr/bin/env bash
# Reading speed and memory of harvest.
#
#   bench/harvest_bench.sh [build folder]
#
# 1. A fully recorded 1 GiB card image (2,097,152 sectors, DATA and CTRL
#    records of 1 to 500 bytes, from `qx-cardgen random`) is read by harvest
#    in binary, raw and ascii format and copied by cp, all from the page
#    cache; prints each time (best of three), its ratio to cp, and the peak
#    memory of harvest. Targets: binary and raw at most 1.5 x cp, ascii at
#    most 3 x, peak memory at most 16 MiB.
# 2. A sparse 2 TiB image with a short recording: harvest's total time and
#    the number of sector reads its focus search made.
#
# Needs the programs harvest and qx-cardgen in <build>/bin and GNU time
# (/usr/bin/time, Debian package `time`). BENCH_DIR names the work folder
# (default: a fresh one under /tmp, removed at the end); it needs about
# 3 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$(cd "$build/bin" && pwd)
harvest=$bin/harvest
cardgen=$bin/qx-cardgen
for tool in "$harvest" "$cardgen" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/qx_harvest_bench.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

image=$work/card_1g.img
if [ ! -f "$image" ]; then
  echo "generating $image ..."
  "$cardgen" random "$image" --sectors 2097152 --seed 1
fi
cat "$image" > /dev/null   # into the page cache

# Runs a command once; prints "<seconds> <peak KiB>".
measure() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time.out" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(cat "$work/time.out")"
}

# Best of three runs: "<seconds> <peak KiB>".
best_of_three() {
  local best="" mem=0 t m
  for _ in 1 2 3; do
    rm -f "$work/out.dat"
    read -r t m < <(measure "$@")
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
    (( m > mem )) && mem=$m
  done
  rm -f "$work/out.dat"
  echo "$best $mem"
}

read -r t_cp m_cp < <(best_of_three cp "$image" "$work/out.dat")
printf '%-8s %7.3f s\n' cp "$t_cp"
status=0
for format in binary raw ascii; do
  read -r t m < <(best_of_three "$harvest" "driver=$image" "recordoutput=$work/out.dat" "format=$format" prompt=0)
  ratio=$(echo "$t / $t_cp" | bc -l)
  limit=1.5
  [ "$format" = ascii ] && limit=3
  verdict=ok
  (( $(echo "$ratio > $limit" | bc -l) )) && { verdict="OVER ${limit}x"; status=1; }
  (( m > 16384 )) && { verdict="$verdict, OVER 16 MiB"; status=1; }
  printf '%-8s %7.3f s  %5.2f x cp (target <= %s)  peak %6d KiB  %s\n' "$format" "$t" "$ratio" "$limit" "$m" "$verdict"
done

# The focus search on a sparse 2 TiB image (2^32 - 1 sectors).
big=$work/card_2t.img
rm -f "$big"
"$cardgen" prepare "$big" --sectors 4294967295 > /dev/null
head -c 200000 /dev/urandom > "$work/short.bin"
"$cardgen" record "$big" "$work/short.bin" > /dev/null
read -r t m < <(measure env QX_BENCH_SEARCH_READS=1 "$harvest" "driver=$big" "recordoutput=$work/out.dat" prompt=0)
reads=$(QX_BENCH_SEARCH_READS=1 "$harvest" "driver=$big" "recordoutput=$work/out.dat" prompt=0 2>&1 >/dev/null |
        sed -n "s/^focus search: //p")
printf '2 TiB sparse, short recording: %7.3f s, focus search: %s, peak %d KiB\n' "$t" "$reads" "$m"
rm -f "$big" "$work/out.dat"
exit $status
