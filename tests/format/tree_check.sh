#!/usr/bin/env bash
# tree_check.sh SOURCE_DIR BUILD_DIR: fails when the tree's root holds a
# file or folder that does not belong there (run output such as a log, a pid
# file or an emulator's usage text that came in with a commit or was left by
# a run), or when a tracked file names the absolute path of this checkout or
# of its build folder, or an untracked file that would be committed does
# (output copied from one machine into the tree), or when a file includes
# <regex> past tests/support/std_regex.h.
set -euo pipefail
src=$1
build=$2
cd "$src"

# What the root holds on purpose. A new entry belongs in this list only
# together with the reason it cannot live in a folder.
allowed=(
  .ci .clang-format .git .gitignore CMakeLists.txt CMakePresets.json LICENSE README.md
  bench cardaccess cardformat cmake docs flasher fuzz harvest linecast man packaging primer
  qxpanel qxview recordfile repository runtime samples scripts sim tests
)
status=0

# Tracked entries, and untracked ones git does not ignore (a run's leftovers).
mapfile -t present < <({ git ls-files; git ls-files --others --exclude-standard; } | cut -d/ -f1 | sort -u)
for entry in "${present[@]}"; do
  [[ " ${allowed[*]} " == *" $entry "* ]] && continue
  echo "tree_check: '$entry' at the root of the tree does not belong there (remove it, or ignore it in .gitignore if runs make it)"
  status=1
done

# GCC 12 with the sanitizers warns falsely inside <regex>; the one header
# that includes it quiets that, so the normal build catches what would
# otherwise fail only in the sanitizer build.
direct=$(git grep --untracked -l -E '^#include <regex>' -- '*.cpp' '*.h' ':!tests/support/std_regex.h' || true)
if [ -n "$direct" ]; then
  echo "tree_check: include \"tests/support/std_regex.h\" instead of <regex> in:" $direct
  status=1
fi

for dir in "$src" "$build"; do
  hits=$(git grep --untracked -n -I -F -e "$dir/" -- . 2>/dev/null | head -n 5 || true)
  if [ -n "$hits" ]; then
    echo "tree_check: tracked files name the absolute path $dir of this machine:"
    echo "$hits"
    status=1
  fi
done
exit $status
