#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz build for a bounded time, each on a
# copy of its seed corpus, so that the committed corpus does not grow.
# A crash, a hang (-timeout), a leak, an out-of-memory or any sanitizer
# report ends the run with a non-zero status; the input that caused it is
# kept in the artifacts folder.
#
#   fuzz/run_fuzzers.sh [--build DIR] [--time SECONDS] [--fork JOBS] [--merge] [TARGET...]
#       TARGET: options, harvest, link, linecast, records (default: all five)
#       --build  fuzz build folder (default build-fuzz beside this folder)
#       --time   seconds per target (default 30)
#       --fork   run JOBS fuzzing processes per target (libFuzzer -fork)
#       --merge  afterwards add the new inputs that reach new code to the
#                committed corpus fuzz/corpus/TARGET (minimised by -merge=1)
#
#   fuzz/run_fuzzers.sh --ctest --bin BINARY --corpus DIR --artifacts DIR --time SECONDS
#       one target, as the test suite runs it
set -u

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build-fuzz"
seconds=30
fork=0
merge=0
ctest=0
bin=""
corpus=""
artifacts=""
targets=()

while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --fork) fork=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --ctest) ctest=1; shift ;;
    --bin) bin=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --artifacts) artifacts=$2; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# run_one BINARY CORPUS ARTIFACTS -> 0 when the target ran its time without a finding
run_one() {
  local binary=$1 seeds=$2 found=$3
  local name work log rc
  name=$(basename "$binary")
  if [ ! -x "$binary" ]; then
    echo "$name: no such fuzz target $binary (build the fuzz build first)" >&2
    return 1
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/qx_corpus_XXXXXX")
  log="$work.log"
  [ -d "$seeds" ] && cp -R "$seeds/." "$work/"
  mkdir -p "$found"
  # The targets work in folders of their own: every path must be absolute.
  found=$(cd "$found" && pwd)
  binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
  local extra=()
  # A dictionary of the input's words, where the target has one.
  local dict="$here/dict/${name#fuzz_}.dict"
  [ -f "$dict" ] && extra+=("-dict=$dict")
  [ "$fork" -gt 0 ] && extra+=("-fork=$fork" "-ignore_crashes=0" "-ignore_timeouts=0" "-ignore_ooms=0")
  echo "$name: fuzzing for ${seconds}s from $(ls "$work" | wc -l) seeds"
  ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$found/" -print_final_stats=1 "${extra[@]}" "$work" >"$log" 2>&1
  rc=$?
  # A report that did not end the process still fails the run.
  if [ $rc -eq 0 ] && grep -qE '^==[0-9]+==ERROR|runtime error:|^SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$log"; then
    rc=1
  fi
  if [ $rc -ne 0 ]; then
    echo "$name: FAILED (status $rc); the input is in $found/" >&2
    tail -n 60 "$log" >&2
  else
    grep -E '^stat::number_of_executed_units|^Done ' "$log" | sed "s/^/$name: /"
    if [ $merge -eq 1 ]; then
      "$binary" -merge=1 -timeout=10 -rss_limit_mb=2048 "$seeds" "$work" >>"$log" 2>&1 &&
        echo "$name: merged into $seeds"
    fi
  fi
  rm -rf "$work" "$log"
  return $rc
}

if [ $ctest -eq 1 ]; then
  run_one "$bin" "$corpus" "$artifacts"
  exit $?
fi

[ ${#targets[@]} -eq 0 ] && targets=(options harvest link linecast records)
status=0
for t in "${targets[@]}"; do
  run_one "$build/bin/fuzz_$t" "$here/corpus/$t" "$build/fuzz/artifacts/$t" || status=1
done
exit $status
