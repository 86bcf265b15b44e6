#!/usr/bin/env bash
# The Harvest operation inside the desktop front end against harvest, on
# each way to the card.
#
#   bench/qxpanel_bench.sh [build folder] [way...]
#
# The ways (all three unless named):
#   image   the card image file itself: the harvest benchmark's fully
#           recorded 1 GiB card (2,097,152 sectors from `qx-cardgen random
#           --seed 1`), read from the page cache;
#   kor     the PC Card driver: qx-kor-sim serving a fully recorded card of
#           BENCH_KOR_SECTORS sectors (default 524,288: 256 MiB) in slot 0
#           as the device \\.\pellix97;
#   logger  the logger: qx-logger-sim serving a fully recorded card of
#           BENCH_LOGGER_SECTORS sectors (default 16,384: 8 MiB) over a
#           pseudo-terminal as COM1, unthrottled, at 115200 baud.
# Each way reads its card in raw format in BENCH_ROUNDS rounds (default 3)
# that take both in turn:
#   harvest        the console program, with a log file as the front end has;
#   qx-panel-bench the front end's Harvest runner in-process: progress
#                  window, user-message port, result box around
#                  harvest_main, with the option list the front end builds
#                  from its settings for that way; on an X server (Xvfb,
#                  started for the run), where every repaint goes to the
#                  server as on a desktop, or with BENCH_PLATFORM=offscreen
#                  on the offscreen platform, which paints into memory only.
# Both must write the same record file. Prints, per way, each best time and
# their ratio, each least CPU time (user and system, all threads; a sign of
# what the front end adds when the machine is busy and the times scatter)
# and their ratio, the progress window's repaints per second, and the longest
# time in which the front end took no events (how long a click on Cancel
# may wait). Targets: at most 1.1 x harvest, at least 10 repaints a second,
# at most 100 ms without events; the exit status is 1 when a way misses one.
#
# Needs harvest, qx-cardgen, qx-kor-sim, qx-logger-sim and qx-panel-bench
# in <build>/bin (a build with the desktop front end), and Xvfb unless
# BENCH_PLATFORM=offscreen. BENCH_DIR names the
# work folder (default: a fresh one under /tmp, removed at the end); it
# needs about 3.5 GiB.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift || true
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(image kor logger)
for way in "${ways[@]}"; do
  case $way in
    image | kor | logger) ;;
    *) echo "unknown way $way (image, kor or logger)" >&2; exit 2 ;;
  esac
done
. "$here/bench_image.sh"
bench_tools harvest qx-cardgen qx-kor-sim qx-logger-sim qx-panel-bench
harvest=$bin/harvest
panel=$bin/qx-panel-bench
bench_work qx_panel_bench
mkdir -p config tmp

# The emulator of the way being measured and the X server; stopped on
# every way out.
sim_pid=
x_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2> /dev/null || true; wait "$sim_pid" 2> /dev/null || true; fi
  sim_pid=
}
trap 'stop_sim; [ -z "$x_pid" ] || kill "$x_pid" 2> /dev/null || true; [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"' EXIT

# A fully recorded card of $1 sectors, made once as $work/card_<$1>.img:
# sets $card.
recorded_card() {
  card=$work/card_$1.img
  if [ ! -f "$card" ]; then
    echo "generating $card ..."
    "$bin/qx-cardgen" random "$card" --sectors "$1" --seed 1 > /dev/null
  fi
  cat "$card" > /dev/null # into the page cache
}

# The front end's settings, its temporary files and its display stay here.
export XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/tmp
chmod 700 tmp
platform=${BENCH_PLATFORM:-xvfb}
case $platform in
  offscreen) export QT_QPA_PLATFORM=offscreen ;;
  xvfb)
    command -v Xvfb > /dev/null || { echo "missing Xvfb (or set BENCH_PLATFORM=offscreen)" >&2; exit 1; }
    rm -f display
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> display 2> xvfb.err &
    x_pid=$!
    for _ in $(seq 100); do [ -s display ] && break; sleep 0.05; done
    [ -s display ] || { cat xvfb.err >&2; exit 1; }
    export DISPLAY=:$(cat display) QT_QPA_PLATFORM=xcb
    ;;
  *) echo "unknown BENCH_PLATFORM $platform (xvfb or offscreen)" >&2; exit 2 ;;
esac
echo "front end on $platform"
TIMEFORMAT='%R %U %S'

# Sets up the way $1: the emulator, and the card options of both programs.
start_way() {
  case $1 in
    image)
      bench_image
      console_card=("driver=$image")
      panel_card=(image "$image")
      ;;
    kor)
      recorded_card "${BENCH_KOR_SECTORS:-524288}"
      rm -rf kor && mkdir kor
      "$bin/qx-kor-sim" --dir "$work/kor" --device pellix97 --card "0=$card" > kor.out 2> kor.err &
      sim_pid=$!
      for _ in $(seq 100); do [ -S kor/pellix97 ] && break; sleep 0.05; done
      [ -S kor/pellix97 ] || { cat kor.err >&2; exit 1; }
      export QX_KOR_DIR=$work/kor
      console_card=('driver=\\.\pellix97' slot=0)
      panel_card=(kor pellix97)
      ;;
    logger)
      recorded_card "${BENCH_LOGGER_SECTORS:-16384}"
      "$bin/qx-logger-sim" --card "$card" --link "$work/com1" 2> logger.err &
      sim_pid=$!
      "$bin/qx-logger-sim" --wait-link "$work/com1" || { cat logger.err >&2; exit 1; }
      export QX_COM1_DEVICE=$work/com1 QX_BAUDRATE=115200
      console_card=('driver=****CARDHOST')
      panel_card=(logger 1)
      ;;
  esac
}

# One way, BENCH_ROUNDS rounds; prints its lines and sets $missed.
measure_way() {
  local way=$1 rounds=${BENCH_ROUNDS:-3} best_harvest='' best_panel='' cpu_harvest='' cpu_panel=''
  local repaints='' gap=0 t c r g user sys
  start_way "$way"
  for round in $(seq "$rounds"); do
    rm -f harvest.dat panel.dat log.txt
    { time "$harvest" "${console_card[@]}" recordoutput=harvest.dat format=raw prompt=0 logfile=log.txt \
      < /dev/null > /dev/null 2> harvest.err; } 2> time.txt || { cat log.txt harvest.err >&2; exit 1; }
    read -r t user sys < time.txt
    c=$(echo "$user + $sys" | bc -l)
    if [ -z "$best_harvest" ] || (($(echo "$t < $best_harvest" | bc -l))); then best_harvest=$t; fi
    if [ -z "$cpu_harvest" ] || (($(echo "$c < $cpu_harvest" | bc -l))); then cpu_harvest=$c; fi

    read -r t c r g < <("$panel" "${panel_card[@]}" panel.dat raw 2> panel.err) || { cat panel.err >&2; exit 1; }
    if [ -n "$sim_pid" ] && ! kill -0 "$sim_pid" 2> /dev/null; then
      echo "$way: the emulator ended during the round (killed from outside?)" >&2
      exit 1
    fi
    [ -n "$g" ] || { cat panel.err >&2; exit 1; }
    if [ -z "$best_panel" ] || (($(echo "$t < $best_panel" | bc -l))); then best_panel=$t; fi
    if [ -z "$cpu_panel" ] || (($(echo "$c < $cpu_panel" | bc -l))); then cpu_panel=$c; fi
    if [ -z "$repaints" ] || (($(echo "$r < $repaints" | bc -l))); then repaints=$r; fi
    ((g > gap)) && gap=$g
    if [ "$round" = 1 ] && ! cmp -s harvest.dat panel.dat; then
      echo "$way: the front end's record file differs from harvest's" >&2
      exit 1
    fi
  done
  rm -f harvest.dat panel.dat log.txt
  stop_sim

  local ratio cpu_ratio verdict=ok
  ratio=$(echo "$best_panel / $best_harvest" | bc -l)
  cpu_ratio=$(echo "$cpu_panel / $cpu_harvest" | bc -l)
  (($(echo "$ratio > 1.1" | bc -l))) && verdict="OVER 1.1 x"
  (($(echo "$repaints < 10" | bc -l))) && verdict="${verdict#ok}, UNDER 10 repaints/s"
  ((gap > 100)) && verdict="${verdict#ok}, OVER 100 ms without events"
  [ "$verdict" = ok ] || missed=1
  printf '%-7s harvest          %8.3f s  CPU %8.3f s  (best of %d)\n' "$way" "$best_harvest" "$cpu_harvest" "$rounds"
  printf '%-7s qxpanel Harvest  %8.3f s  CPU %8.3f s  %5.2f x harvest (target <= 1.1), CPU %5.2f x\n' \
    "$way" "$best_panel" "$cpu_panel" "$ratio" "$cpu_ratio"
  printf '%-7s progress window  %8.1f repaints/s at least, %d ms at most without events  %s\n' \
    "$way" "$repaints" "$gap" "${verdict#, }"
}

missed=0
for way in "${ways[@]}"; do measure_way "$way"; done
exit $missed
