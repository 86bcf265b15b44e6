#!/usr/bin/env bash
# package.sh [build dir [output dir]]: builds the Debian package
# quorvex_<version>_<architecture>.deb with CPack from everything that
# `cmake --install` installs, and prints its path.
#
# A build folder that is not configured yet (default: build-package) is
# configured for the package with the preset package: the usual optimised
# build (the binaries are stripped when packed) without the tests, with
# Debian's hardening flags (dpkg-buildflags). A configured one is only
# brought up to date and packed as it is. The package goes to the output
# folder (default: the build folder).
#
# A package built in a fresh folder is reproducible: the same commit gives
# the same bytes in any source and build folder, on any day. Every time in
# it (the files' times, the man pages' date) is SOURCE_DATE_EPOCH, taken
# from the last commit when it is not set (from the changelog's newest entry
# outside a git checkout), and the compiler writes the source and build
# folders into the debugging information (and so into the build-ids) as "."
# and "build".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build-package}")
out=${2:-$build}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$here/packaging/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH

if [ ! -f "$build/CMakeCache.txt" ]; then
  bash "$here/scripts/setup.sh" build desktop package
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cd "$here"
  # dpkg-buildflags maps the folder it runs in (the source) to "."; the
  # build folder's map comes after it, so that it wins for the build folder
  # inside the source.
  maps="-ffile-prefix-map=$build=build"
  cmake --preset package -B "$build" \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) $maps" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $maps" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
cmake --build "$build"
mkdir -p "$out"
out=$(cd "$out" && pwd)
report=$(cd "$build" && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$report"
