#!/usr/bin/env bash
# Speed of reading a card through the logger link, and the CPU the PC side
# uses while it waits.
#
#   bench/link_bench.sh [build folder] [sectors of recorded data (default 250)]
#
# A card image is prepared and recorded by qx-cardgen, then read by harvest
# through qx-logger-sim throttled to 115200 baud (10 bits a byte). A sector
# read moves 531 bytes on the line (SOH, STX, the 11-byte request, ACK, the
# 517-byte reply), so the line allows 115200 / 10 / 531 = 21.7 reads a
# second. Prints the reads per second against that (target: at least 90 %)
# and harvest's CPU time against its run time (target: at most 5 % of one
# core).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
sectors=${2:-250}
. "$here/bench_image.sh"
bench_tools harvest qx-cardgen qx-logger-sim

work=$(mktemp -d /tmp/qx_link_bench.XXXXXX)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

"$bin/qx-cardgen" prepare card.img --sectors $((sectors + 64)) >/dev/null
head -c $((sectors * 480)) /dev/urandom > data.bin
"$bin/qx-cardgen" record card.img data.bin --seed 1 >/dev/null

"$bin/qx-logger-sim" --card card.img --link com1 --baud 115200 --verbose 2> sim.err &
sim_pid=$!
"$bin/qx-logger-sim" --wait-link com1 || { cat sim.err >&2; exit 1; }

export QX_COM1_DEVICE=$work/com1 QX_BAUDRATE=115200
TIMEFORMAT='%R %U %S'
{ time "$bin/harvest" driver=****CARDHOST prompt=0 logfile=harvest.log format=raw recordoutput=records.dat \
    </dev/null >/dev/null 2>harvest.err; } 2> time.txt
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=

cmp -s records.dat data.bin || { echo "records differ from the recorded data" >&2; exit 1; }
reads=$(grep -c 'command 0x0C' sim.err)
read -r real user sys < time.txt
awk -v reads="$reads" -v real="$real" -v user="$user" -v sys="$sys" 'BEGIN {
  line = 115200 / 10 / 531
  rate = reads / real
  cpu = (user + sys) / real
  printf "sector reads        %d in %.2f s\n", reads, real
  printf "link speed          %.2f reads/s of %.2f the line allows: %.1f %% (target >= 90 %%)\n", rate, line, 100 * rate / line
  printf "PC CPU while waiting %.2f s of %.2f s: %.1f %% of one core (target <= 5 %%)\n", user + sys, real, 100 * cpu
}'
