#!/usr/bin/env bash
# check_test_support.sh NM TESTING_ARCHIVE... -- PRODUCTION_FILE...
#
# Fails when a production archive or program holds test support: an archive
# member built from a *_fake.cpp or *_testing.cpp, or a strong definition of
# a symbol that one of the testing archives defines (so also a fake that came
# in through a link). Weak definitions (inline functions, templates) are left
# out: both sides may carry the same ones.
set -euo pipefail

nm=$1
shift
testing=()
while [[ $# -gt 0 && $1 != -- ]]; do
  testing+=("$1")
  shift
done
[[ $# -gt 0 ]] && shift
production=("$@")

# Strong external definitions of the files, one name a line, sorted.
strong_symbols() {
  "$nm" --defined-only --extern-only --portability "$@" | awk 'NF >= 2 && $2 ~ /^[TDRBGSC]$/ { print $1 }' | sort -u
}

demangle() {
  if command -v c++filt >/dev/null; then c++filt; else cat; fi
}

support_symbols=$(mktemp)
trap 'rm -f "$support_symbols"' EXIT
if [[ ${#testing[@]} -gt 0 ]]; then
  strong_symbols "${testing[@]}" >"$support_symbols"
fi

status=0
for file in "${production[@]}"; do
  if [[ ! -f $file ]]; then
    echo "missing: $file (build the tree first)"
    status=1
    continue
  fi
  members=$("$nm" --defined-only --portability "$file" 2>/dev/null |
    sed -n 's/^.*\[\(.*_\(fake\|testing\)\.cpp\.o\)\]:$/\1/p' || true)
  shared=$(comm -12 "$support_symbols" <(strong_symbols "$file") | demangle)
  if [[ -n $members || -n $shared ]]; then
    echo "test support in $file:"
    [[ -n $members ]] && sed 's/^/  object /' <<<"$members"
    [[ -n $shared ]] && sed 's/^/  symbol /' <<<"$shared"
    status=1
  fi
done
if [[ $status -eq 0 ]]; then
  echo "no test support in ${#production[@]} production files (${#testing[@]} testing archives compared)"
fi
exit $status
