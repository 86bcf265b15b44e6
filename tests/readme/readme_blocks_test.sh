#!/usr/bin/env bash
# readme_blocks_test.sh README BUILD: runs the command blocks of the README
# that are marked for it, in their order, in one shell. They run in a
# scratch folder laid out like the source tree (samples/ and build/ are
# links), with BUILD's programs first on PATH, as if installed.
#
# The line "<!-- readme-test -->" marks the block after it (after blank
# lines): an indented block (four spaces deeper than the marker) or a fenced
# one. "<!-- readme-test skip: REASON -->" marks a block that is known not
# to work yet; it is named in the output and not run.
set -euo pipefail
readme=$1
build=$2
source=$(cd "$(dirname "$readme")" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
script=$scratch/blocks.sh

awk '
  function text_line() {
    if ($0 !~ /^ *<!-- readme-test( skip: .*)? -->$/) return
    marker = NR
    indent = match($0, /[^ ]/) - 1
    skip = ""
    if ($0 ~ /skip:/) {
      skip = $0
      sub(/^.*skip: */, "", skip)
      sub(/ *-->$/, "", skip)
    }
    state = "after"
  }
  function begin(first) {
    if (skip != "") {
      printf "echo \"== README line %d: not run (%s)\"\n", first, skip
    } else {
      printf "block=%d\necho \"== README line %d\"\n", first, first
      runs++
    }
  }
  function emit(line, strip) {
    if (skip == "") print substr(line, strip + 1)
  }
  BEGIN { state = "text"; print "set -euo pipefail"; print "trap '\''echo \"FAIL: the README block at line $block\" >&2'\'' ERR" }
  state == "text" { text_line(); next }
  state == "after" {
    if ($0 ~ /^ *$/) next
    lead = match($0, /[^ ]/) - 1
    if ($0 ~ /^ *```/) { strip = lead; state = "fenced"; begin(NR + 1); next }
    if (lead >= indent + 4) { strip = indent + 4; state = "indented"; blanks = 0; begin(NR); emit($0, strip); next }
    printf "README line %d: the marker is not followed by a block\n", marker > "/dev/stderr"
    bad = 1
    state = "text"
    text_line()
    next
  }
  state == "fenced" {
    if ($0 ~ /^ *``` *$/) { state = "text"; next }
    emit($0, strip)
    next
  }
  state == "indented" {
    if ($0 ~ /^ *$/) { blanks++; next }
    if (match($0, /[^ ]/) - 1 >= strip) {
      for (; blanks > 0; blanks--) emit("", 0)
      emit($0, strip)
      next
    }
    state = "text"
    text_line()
  }
  END {
    if (state == "after") { printf "README line %d: the marker is not followed by a block\n", marker > "/dev/stderr"; bad = 1 }
    if (runs == 0) { print "the README marks no block to run" > "/dev/stderr"; bad = 1 }
    exit bad
  }
' "$readme" >"$script"

mkdir "$scratch/tree"
ln -s "$source/samples" "$scratch/tree/samples"
ln -s "$build" "$scratch/tree/build"
cd "$scratch/tree"
PATH="$build/bin:$PATH" bash "$script" </dev/null
