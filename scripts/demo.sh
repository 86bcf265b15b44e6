#!/usr/bin/env bash
# Sets everything up and runs the main job on one machine, with the logger
# emulator standing in for the Quorvex logger:
#   1. primer prepares a sample card image (with a comment),
#   2. the emulator records on it in logger mode, behind a pseudo-terminal,
#   3. linecast sends the sample lines (date, time and running number filled
#      in) to the emulator's serial input,
#   4. the emulator is stopped and writes out what it holds,
#   5. harvest reads the card back in ascii format and the listing is shown.
# It builds the console programs alone, in build-demo/ (the preset demo),
# and ends with how to build and start the desktop front end. Everything it
# writes goes to out/demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" build
bash "$here/scripts/build.sh" demo
bin="$here/build-demo/bin"
out="$here/out/demo"
rm -rf "$out"; mkdir -p "$out"
cd "$out"
cp "$here/samples/demo_lines.txt" "$here/samples/demo_comment.txt" .

echo "== preparing the card image card.img (2048 sectors)"
truncate -s 1M card.img
# protocol 0xBD4BA208: the code of protocol number 128; time-out 100 ms, so
# that the pause between two lines ends a record.
"$bin/primer" driver=card.img prompt=0 logfile=primer.log comment=demo_comment.txt \
  protocol=0xBD4BA208 baudrate=9600 parameter=8N1 timeout=100 memoryfull=stop_logger \
  rtscontrol=recording

echo "== starting the logger emulator in recording mode on $out/com1"
"$bin/qx-logger-sim" --card card.img --link "$out/com1" --record --verbose 2>logger.log &
logger=$!
stop_logger() {
  if [ -n "${logger:-}" ]; then
    kill -TERM "$logger" 2>/dev/null || true
    wait "$logger" || status=$?
    logger=""
  fi
}
trap stop_logger EXIT
"$bin/qx-logger-sim" --wait-link "$out/com1" ||
  { echo "the logger emulator did not start"; cat logger.log; exit 1; }

echo "== sending the sample lines with linecast (COM1 = $out/com1)"
QX_COM=1 QX_COM1_DEVICE="$out/com1" QX_BAUDRATE=9600 QX_PARAMETER=8N1 QX_LINEDELAY=200 \
  "$bin/linecast" demo_lines.txt </dev/null

echo "== stopping the logger emulator"
status=0
stop_logger
trap - EXIT
cat logger.log
[ "$status" -eq 0 ] || { echo "the logger emulator failed (status $status)"; exit 1; }

echo "== reading the card with harvest"
"$bin/harvest" driver=card.img prompt=0 logfile=harvest.log format=ascii recordoutput=records.txt \
  optionoutput=card.ini commentoutput=comment.txt
echo
echo "== records.txt"
cat records.txt
echo "== card.ini"
cat card.ini
echo "== files in $out"
ls -l "$out"
echo
echo "== the demo built the console programs; the desktop front end qxpanel is built and started in $here with"
echo "    bash scripts/setup.sh build desktop"
echo "    cmake -S . -B build -G Ninja -DQX_DESKTOP=ON -DQX_BUILD_TESTS=OFF"
echo "    cmake --build build"
echo "    build/bin/qxpanel"
