#!/usr/bin/env bash
# Speed of reading a card through the logger link, and the CPU and the
# wake-ups of the PC side.
#
#   bench/link_bench.sh [build folder] [sectors of recorded data (default 250)]
#
# A card image is prepared and recorded by qx-cardgen, then read by harvest
# through qx-logger-sim:
#
# - throttled to 115200 baud (10 bits a byte). A sector read moves 531 bytes
#   on the line (SOH, STX, the 11-byte request, ACK, the 517-byte reply), so
#   the line allows 115200 / 10 / 531 = 21.7 reads a second. Prints the
#   reads per second against that (target: at least 90 %) and harvest's CPU
#   time against its run time (target: at most 1 % of one core);
# - at the emulator's full speed: harvest's CPU share (target: at most 10 %
#   of one core; the rest of the time it waits for the emulator), and the
#   CPU time per sector read of harvest and of the emulator in that run:
#   the two take turns, so each one's share of the wall time follows from
#   what the other costs; harvest's time is counted alone (bash's `time`
#   of harvest), the emulator's from its /proc/PID/stat; then the same
#   reads by the bare exchange (qx-link-floor-bench: blocking reads, no
#   purge, no time-outs, four system calls a sector), the floor of that
#   share for any PC side against this emulator;
# - silent (no STX to any SOH, harvest making its start-up tries): harvest's
#   wake-ups a second, its context switches over 3 s (target: at most 20);
# - behind the model of a USB serial adapter that holds the bytes it
#   receives for 16 ms (qx-logger-sim --usb-adapter, its latency timer in a
#   sysfs folder of the bench's own, QX_SERIAL_ROOT, the port opened by its
#   by-id name): the share of the line rate with our request for low
#   latency and without it (QX_LOW_LATENCY=0).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
sectors=${2:-250}
fast_sectors=$((sectors * 80))
. "$here/bench_image.sh"
bench_tools harvest qx-cardgen qx-logger-sim qx-link-floor-bench

work=$(mktemp -d /tmp/qx_link_bench.XXXXXX)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  sim_pid=
}
cleanup() {
  stop_sim
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# make_card SECTORS: card.img recorded with SECTORS sectors of random data,
# which data.bin holds.
make_card() {
  "$bin/qx-cardgen" prepare card.img --sectors $(($1 + 64)) >/dev/null
  head -c $(($1 * 480)) /dev/urandom > data.bin
  "$bin/qx-cardgen" record card.img data.bin --seed 1 >/dev/null
}

make_card "$sectors"

# start_sim LINK OPTIONS...: the emulator on the link LINK, in the background.
start_sim() {
  local link=$1
  shift
  rm -f sim.err
  "$bin/qx-logger-sim" --card card.img --link "$link" --verbose "$@" 2> sim.err &
  sim_pid=$!
  "$bin/qx-logger-sim" --wait-link "$link" || { cat sim.err >&2; exit 1; }
}

# read_card DEVICE: harvest through DEVICE at 115200 baud; leaves
# "real user sys" in time.txt and checks the records.
read_card() {
  TIMEFORMAT='%R %U %S'
  { time QX_COM1_DEVICE=$1 QX_BAUDRATE=115200 "$bin/harvest" driver=****CARDHOST prompt=0 logfile=harvest.log \
      format=raw recordoutput=records.dat </dev/null >/dev/null 2>harvest.err; } 2> time.txt
  cmp -s records.dat data.bin || { echo "records differ from the recorded data" >&2; cat harvest.err >&2; exit 1; }
}

# The adapter: /dev/serial/by-id/<name> -> ../../ttyUSB0 -> the emulator's
# pseudo-terminal, its latency timer in sys/class/tty/ttyUSB0/device.
mkdir -p root/dev/serial/by-id root/sys/class/tty/ttyUSB0/device
ln -s "$work/com1" root/dev/ttyUSB0
ln -s ../../ttyUSB0 root/dev/serial/by-id/usb-Quorvex_Bench_Adapter_Q0001-if00-port0
adapter=$work/root/dev/serial/by-id/usb-Quorvex_Bench_Adapter_Q0001-if00-port0
# line_share LOW_LATENCY: the share of the line rate of a reading through
# the adapter.
line_share() {
  start_sim com1 --baud 115200 --usb-adapter --latency-timer "$work/root/sys/class/tty/ttyUSB0/device/latency_timer"
  QX_SERIAL_ROOT=$work/root QX_LOW_LATENCY=$1 read_card "$adapter"
  stop_sim
  local reads
  reads=$(grep -c 'command 0x0C' sim.err)
  read -r real user sys < time.txt
  awk -v reads="$reads" -v real="$real" 'BEGIN { printf "%.1f", 100 * (reads / real) / (115200 / 10 / 531) }'
}

start_sim com1 --baud 115200
read_card "$work/com1"
stop_sim
reads=$(grep -c 'command 0x0C' sim.err)
read -r real user sys < time.txt
awk -v reads="$reads" -v real="$real" -v user="$user" -v sys="$sys" 'BEGIN {
  line = 115200 / 10 / 531
  rate = reads / real
  cpu = (user + sys) / real
  printf "sector reads         %d in %.2f s at 115200 baud\n", reads, real
  printf "link speed           %.2f reads/s of %.2f the line allows: %.1f %% (target >= 90 %%)\n", rate, line, 100 * rate / line
  printf "PC CPU at 115200     %.2f s of %.2f s: %.2f %% of one core (target <= 1 %%)\n", user + sys, real, 100 * cpu
}'

# At full speed a bigger card, so that the run lasts long enough to measure.
make_card "$fast_sectors"
start_sim com1
read_card "$work/com1"
# The emulator's user and system time (fields 14 and 15, in clock ticks).
sim_ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$sim_pid/stat")
stop_sim
reads=$(grep -c 'command 0x0C' sim.err)
read -r real user sys < time.txt
awk -v real="$real" -v user="$user" -v sys="$sys" -v reads="$reads" -v sim=$((sim_ticks)) -v tick="$(getconf CLK_TCK)" 'BEGIN {
  printf "PC CPU at full speed %.2f s of %.2f s: %.1f %% of one core (target <= 10 %%)\n", user + sys, real, 100 * (user + sys) / real
  printf "CPU per sector read  PC %.1f us, emulator %.1f us (%d reads, emulator %.2f s)\n", 1e6 * (user + sys) / reads,
    1e6 * sim / tick / reads, reads, sim / tick
}'
# The same reads with the bare exchange (qx-link-floor-bench): the least
# any PC side that speaks the handshake takes against this emulator.
start_sim com1
floor=$("$bin/qx-link-floor-bench" "$work/com1" "$fast_sectors")
stop_sim
awk -v floor="$floor" -v user="$user" -v sys="$sys" -v reads="$reads" 'BEGIN {
  split(floor, f, " ")
  printf "bare exchange        %.2f s of %.2f s: %.1f %% of one core, %.1f us a sector (harvest %.2f x that)\n", f[6], f[4],
    100 * f[6] / f[4], 1e6 * f[6] / f[2], ((user + sys) / reads) / (f[6] / f[2])
}'

start_sim com1 --no-stx all
QX_COM1_DEVICE=$work/com1 "$bin/harvest" driver=****CARDHOST prompt=0 logfile=silent.log format=raw \
  recordoutput=silent.dat </dev/null >/dev/null 2>&1 &
harvest_pid=$!
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$harvest_pid/status"; }
sleep 1
before=$(switches)
sleep 3
after=$(switches)
kill "$harvest_pid"; wait "$harvest_pid" 2>/dev/null || true
stop_sim
awk -v n=$((after - before)) 'BEGIN { printf "wake-ups while silent %.1f a second (target <= 20)\n", n / 3 }'

make_card "$sectors"
with=$(line_share 1)
without=$(line_share 0)
echo "USB adapter, 16 ms  line share $with % with our low-latency request, $without % without it"
