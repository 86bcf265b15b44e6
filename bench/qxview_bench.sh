#!/usr/bin/env bash
# The record viewer's speed and memory on the binary record file of a full
# 1 GiB card.
#
#   bench/qxview_bench.sh [build folder]
#
# Reads the benchmarks' fully recorded 1 GiB card image (bench_image.sh)
# with harvest into a binary record file (about 4 million records) and runs
# qx-view-bench on it on the offscreen platform: the time to the first rows
# (target 0.5 s), to the complete index and overview (2 s), the longest
# step of scrolling and resizing (20 ms), a search over the whole file
# (1.5 s), the redraw of a 4-million-point plot when zoomed or panned
# (50 ms), and the peak memory (64 MiB + 16 bytes a record).
#
# Needs harvest, qx-cardgen and qx-view-bench in <build>/bin (a build with
# the desktop half). BENCH_DIR names the work folder (default: a fresh one
# under /tmp, removed at the end); it needs about 2.5 GiB.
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
cat card_1g.dat > /dev/null   # into the page cache
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/tmp QT_QPA_PLATFORM=offscreen
"$bin/qx-view-bench" "$work/card_1g.dat"
