#!/usr/bin/env bash
# build.sh PRESET [cmake options...]: configures the build of a preset of
# CMakePresets.json (its folder, options and compiler) and builds it, with
# CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one per processor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
preset=$1
shift
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
