# Sourced by the benchmarks; the last two are for those that read the fully
# recorded 1 GiB card image:
#
#   bench_tools <program...>   checks that each is in <build>/bin and sets
#                              $bin; other paths are checked as they stand
#   bench_work <name>          enters the work folder: $BENCH_DIR, or a fresh
#                              /tmp/<name>.XXXXXX removed at exit
#   bench_image                writes $work/card_1g.img unless it is there
#                              (2,097,152 sectors, `qx-cardgen random --seed
#                              1`: DATA and CTRL records of 1 to 500 bytes),
#                              and reads it into the page cache
#   bench_record_image         writes $work/readings_1g.img unless it is
#                              there: a 1 GiB card with one session of
#                              $BENCH_LINES (default 22,500,000) instrument
#                              lines like `00:00:00.100,21.03,101325.0,
#                              0.0001200,OK`, one every 100 ms (the clock
#                              passes midnight 26 times), recorded by
#                              `qx-cardgen record`
#
# The caller sets $build before (default: the build folder beside bench/).

bench_tools() {
  bin=$(cd "$build/bin" && pwd)
  local tool
  for tool in "$@"; do
    case $tool in
      /*) ;;
      *) tool=$bin/$tool ;;
    esac
    [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
  done
}

bench_work() {
  if [ -n "${BENCH_DIR:-}" ]; then
    work=$BENCH_DIR
    mkdir -p "$work"
  else
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
  cd "$work"
}

bench_image() {
  image=$work/card_1g.img
  if [ ! -f "$image" ]; then
    echo "generating $image ..."
    "$bin/qx-cardgen" random "$image" --sectors 2097152 --seed 1
  fi
  cat "$image" > /dev/null   # into the page cache
}

bench_record_image() {
  record_image=$work/readings_1g.img
  if [ ! -f "$record_image" ]; then
    local lines=${BENCH_LINES:-22500000}
    echo "generating $record_image ($lines lines) ..."
    # The same lines on every machine: a slow temperature wave, the
    # pressure, a small third value and a status, with a little jitter.
    awk -v n="$lines" 'BEGIN {
      srand(1)
      for (i = 1; i <= n; i++) {
        ms = (i * 100) % 86400000
        printf "%02d:%02d:%02d.%03d,%.2f,%.1f,%.7f,OK\n", int(ms / 3600000), int(ms / 60000) % 60,
          int(ms / 1000) % 60, ms % 1000, 21 + 2 * sin(i / 36000) + rand() * 0.1,
          101325 + 150 * sin(i / 864000) + rand() * 2, 0.00012 + rand() * 0.0000001
      }
    }' > "$work/readings_1g.csv"
    "$bin/qx-cardgen" prepare "$record_image" --sectors 2097152 --master 1 > /dev/null
    "$bin/qx-cardgen" record "$record_image" "$work/readings_1g.csv" --seed 1 > /dev/null
    rm -f "$work/readings_1g.csv"
  fi
  cat "$record_image" > /dev/null   # into the page cache
}
