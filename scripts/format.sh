#!/usr/bin/env bash
# format.sh [--check]: formats every tracked C++ file with .clang-format, or
# with --check lists the files that differ and fails when there are any.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed (scripts/setup.sh test installs it)" >&2; exit 1; }
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "format.sh: $here is not a git checkout; the files to check are the tracked ones" >&2
  exit 1
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
