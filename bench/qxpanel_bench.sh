#!/usr/bin/env bash
# The Harvest operation inside the desktop front end against harvest.
#
#   bench/qxpanel_bench.sh [build folder]
#
# Reads the harvest benchmark's fully recorded 1 GiB card image (2,097,152
# sectors from `qx-cardgen random --seed 1`) from the page cache, in raw
# format, in BENCH_ROUNDS rounds (default 5) that take both in turn:
#   harvest        the console program, with a log file as the front end has;
#   qx-panel-bench the front end's Harvest runner in-process on the
#                  offscreen platform: progress window, user-message port,
#                  result box around harvest_main.
# Prints each best time and their ratio, the progress window's repaints per
# second, and the longest time in which the front end took no events (how
# long a click on Cancel may wait). Targets: at most 1.2 x harvest, at least
# 10 repaints a second, at most 100 ms without events.
#
# Needs harvest, qx-cardgen and qx-panel-bench in <build>/bin (a build with
# the desktop front end). BENCH_DIR names the work folder (default: a fresh
# one under /tmp, removed at the end); it needs about 3 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
. "$here/bench_image.sh"
bench_tools harvest qx-cardgen qx-panel-bench
harvest=$bin/harvest
panel=$bin/qx-panel-bench
bench_work qx_panel_bench
mkdir -p config tmp
bench_image

# The front end's settings, its temporary files and its display stay here.
export XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/tmp QT_QPA_PLATFORM=offscreen

rounds=${BENCH_ROUNDS:-5}
best_harvest='' best_panel='' repaints='' gap=0
for _ in $(seq "$rounds"); do
  rm -f out.dat log.txt
  start=$EPOCHREALTIME
  "$harvest" "driver=$image" recordoutput=out.dat format=raw prompt=0 logfile=log.txt > /dev/null
  t=$(echo "$EPOCHREALTIME - $start" | bc -l)
  if [ -z "$best_harvest" ] || (( $(echo "$t < $best_harvest" | bc -l) )); then best_harvest=$t; fi

  rm -f out.dat
  read -r t r g < <("$panel" "$image" out.dat raw 2> panel.err) || { cat panel.err >&2; exit 1; }
  if [ -z "$best_panel" ] || (( $(echo "$t < $best_panel" | bc -l) )); then best_panel=$t; fi
  if [ -z "$repaints" ] || (( $(echo "$r < $repaints" | bc -l) )); then repaints=$r; fi
  (( g > gap )) && gap=$g
done
rm -f out.dat log.txt

ratio=$(echo "$best_panel / $best_harvest" | bc -l)
status=0
verdict=ok
(( $(echo "$ratio > 1.2" | bc -l) )) && { verdict="OVER 1.2 x"; status=1; }
(( $(echo "$repaints < 10" | bc -l) )) && { verdict="$verdict, UNDER 10 repaints/s"; status=1; }
(( gap > 100 )) && { verdict="$verdict, OVER 100 ms without events"; status=1; }
printf 'harvest          %7.3f s  (best of %d)\n' "$best_harvest" "$rounds"
printf 'qxpanel Harvest  %7.3f s  %5.2f x harvest (target <= 1.2)\n' "$best_panel" "$ratio"
printf 'progress window  %7.1f repaints/s at least, %d ms at most without events  %s\n' "$repaints" "$gap" "$verdict"
exit $status
