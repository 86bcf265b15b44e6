#!/usr/bin/env bash
# Sets everything up and runs the main job on a built-in sample: prepares a
# card image, records on it and reads it back into files under out/demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh" "$here/build" -DQX_BUILD_TESTS=OFF
bin="$here/build/bin"
out="$here/out/demo"
rm -rf "$out"; mkdir -p "$out"
cd "$out"
echo "== reading the sample card image"
"$bin/harvest" driver=sample.img recordoutput=records.dat logfile=harvest.log prompt=0 || true
