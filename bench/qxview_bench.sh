#!/usr/bin/env bash
# The record viewer's speed and memory on the binary record file of a full
# 1 GiB card.
#
#   bench/qxview_bench.sh [build folder]
#
# Reads two 1 GiB card images (bench_image.sh) with harvest into binary
# record files and runs qx-view-bench on each on the offscreen platform:
# the benchmarks' fully recorded random card (about 4 million records of
# 1 to 500 bytes, few lines with numbers) and a realistic one (22.5
# million instrument lines like `00:00:00.100,21.03,101325.0,0.0001200,OK`).
# It measures the time to the first rows (target 0.5 s), to the complete
# index and overview (2 s), the longest step of scrolling and resizing
# (20 ms), a search over the whole file (1.5 s), the fields of columns 2
# and 3 read from every line with the bytes a point takes (8), the redraw
# of both while zoomed and panned over line numbers and over the time of
# column 1 (30 ms), and the peak memory (64 MiB + 16 bytes a record).
#
# Needs harvest, qx-cardgen and qx-view-bench in <build>/bin (a build with
# the desktop half). BENCH_DIR names the work folder (default: a fresh one
# under /tmp, removed at the end); it needs about 5 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
. "$here/bench_image.sh"
bench_tools harvest qx-cardgen qx-view-bench
bench_work qx_view_bench
mkdir -p config tmp
bench_image

if [ ! -f card_1g.dat ]; then
  "$bin/harvest" driver="$image" recordoutput=card_1g.dat prompt=0 > /dev/null
fi
bench_record_image
if [ ! -f readings_1g.dat ]; then
  "$bin/harvest" driver="$record_image" recordoutput=readings_1g.dat prompt=0 > /dev/null
fi
cat card_1g.dat readings_1g.dat > /dev/null   # into the page cache
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/tmp QT_QPA_PLATFORM=offscreen
echo "== the random card"
"$bin/qx-view-bench" "$work/card_1g.dat"
echo "== the realistic card"
"$bin/qx-view-bench" "$work/readings_1g.dat"
