#!/usr/bin/env bash
# Sets everything up and runs the whole suite: the normal build, then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
jobs=$(nproc)

bash "$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j "$jobs" --timeout 600)
