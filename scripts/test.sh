#!/usr/bin/env bash
# Sets everything up and runs the whole suite twice: in the normal build, and
# built with AddressSanitizer and UndefinedBehaviorSanitizer (a sanitizer
# report ends a program with status 86, which no test expects), and the fuzz
# targets for a short time each from their corpora. Each build is a preset of
# CMakePresets.json with warnings as errors; the normal one requires the
# desktop half. The demo runs first, as the README has it, in a build folder
# of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh all
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

echo "== the demo (its output: out/demo.log)"
mkdir -p out
bash scripts/demo.sh >out/demo.log 2>&1 || { cat out/demo.log; exit 1; }

for preset in normal asan fuzz; do
  echo "== $preset build"
  bash scripts/build.sh "$preset"
  ctest --preset "$preset" -j "$jobs"
done
