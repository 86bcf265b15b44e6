#!/usr/bin/env bash
# Sets everything up and runs the whole suite twice: in the normal build, and
# built with AddressSanitizer and UndefinedBehaviorSanitizer (a sanitizer
# report ends a program with status 86, which no test expects), and the fuzz
# targets for a short time each from their corpora.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh" all
jobs=$(nproc)

echo "== normal build"
bash "$here/scripts/build.sh" "$here/build" -DQX_BUILD_TESTS=ON -DQX_SANITIZE=OFF
(cd "$here/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash "$here/scripts/build.sh" "$here/build-asan" -DQX_BUILD_TESTS=ON -DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build-asan" && \
  ASAN_OPTIONS=detect_leaks=1:exitcode=86 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86 \
  ctest --output-on-failure -j "$jobs" --timeout 900)

echo "== fuzz targets (libFuzzer, a short run of each from its corpus)"
bash "$here/scripts/build.sh" "$here/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQX_FUZZ=ON -DQX_BUILD_TESTS=OFF -DQX_SANITIZE=OFF -DQX_DESKTOP=OFF
(cd "$here/build-fuzz" && ctest -L fuzz -j "$jobs" --output-on-failure --timeout 300)
