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
