#!/usr/bin/env bash
# package_test.sh STEP WORK [...]: the Debian package of a build, made by
# scripts/package.sh and unpacked into WORK/root as dpkg would install it.
#
#   build WORK BUILD         packs BUILD into WORK and unpacks it (the
#                            fixture of the other steps)
#   contents WORK VERSION    file name, dependencies, a man page for every
#                            program, the documents, the desktop entry
#   lintian WORK             no errors and no warnings from lintian
#   run WORK                 the unpacked programs prepare and read a card
#   version WORK PROGRAM     PROGRAM --version ends with 0 and shows a text
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
step=$1
work=$2
root=$work/root
doc=$root/usr/share/doc/quorvex
man1=$root/usr/share/man/man1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

the_package() {
  local debs=("$work"/quorvex_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $work, found: ${debs[*]}"
  echo "${debs[0]}"
}

# A scratch folder for one step, removed at its end.
scratch() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
}

case $step in
  build)
    build=$3
    rm -rf "$work"
    mkdir -p "$work"
    bash "$here/scripts/package.sh" "$build" "$work"
    dpkg -x "$(the_package)" "$root"
    ;;

  contents)
    version=$3
    deb=$(the_package)
    expected=quorvex_${version}_$(dpkg --print-architecture).deb
    [ "$(basename "$deb")" = "$expected" ] || fail "package file $(basename "$deb"), expected $expected"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    [[ "$depends" == *libc6* ]] || fail "the dependencies were not found (Depends: $depends)"
    if [ -e "$root/usr/bin/qxpanel" ]; then
      [[ "$depends" == *libqt6svg6* ]] || fail "qxpanel's SVG plugins are not a dependency (Depends: $depends)"
    fi

    programs=$(ls "$root/usr/bin")
    [ -n "$programs" ] || fail "no programs in usr/bin"
    for program in $programs; do
      [ -f "$man1/$program.1.gz" ] || fail "no man page for $program"
    done
    for page in "$man1"/*.1.gz; do
      program=$(basename "$page" .1.gz)
      [ -x "$root/usr/bin/$program" ] || fail "man page $program.1 without its program"
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "man page $program.1: $warnings"
      # groff itself, as without a UTF-8 locale: the roff holds ASCII only.
      warnings=$(zcat "$page" | groff -man -Tascii -ww -z 2>&1)
      [ -z "$warnings" ] || fail "man page $program.1 (groff): $warnings"
    done

    for file in README.md copyright changelog.gz samples/demo_lines.txt samples/demo_comment.txt; do
      [ -f "$doc/$file" ] || fail "missing usr/share/doc/quorvex/$file"
    done
    # The README's links to files (its pictures) lead to files of the package.
    while read -r link; do
      [ -f "$doc/$link" ] || fail "README.md links to $link, which the package does not hold"
    done < <(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:' | sed 's/#.*//' | grep .)
    top=$(zcat "$doc/changelog.gz" | head -n 1)
    [[ "$top" == "quorvex ($version) "* ]] || fail "the changelog's newest entry is \"$top\", not version $version"

    if [ -e "$root/usr/bin/qxpanel" ]; then
      [ -f "$root/usr/share/applications/qxpanel.desktop" ] || fail "qxpanel without its desktop entry"
      [ -n "$(find "$root/usr/share/icons/hicolor" -name 'qxpanel.*' 2>/dev/null)" ] ||
        fail "qxpanel without its icon"
    fi
    if [ -e "$root/usr/bin/qxview" ]; then
      [ -f "$root/usr/share/applications/qxview.desktop" ] || fail "qxview without its desktop entry"
      [ -n "$(find "$root/usr/share/icons/hicolor" -name 'qxview.*' 2>/dev/null)" ] || fail "qxview without its icon"
      [ -f "$root/usr/share/mime/packages/qxview.xml" ] || fail "qxview without the record file's MIME type"
    fi
    echo "programs: $(echo $programs)"
    ;;

  lintian)
    status=0
    report=$(lintian --fail-on error,warning --display-level '>=warning' "$(the_package)" 2>&1) || status=$?
    # Its own notice when it runs as root is no finding.
    grep -v '^running with root privileges' <<<"$report" || true
    [ "$status" -eq 0 ] || fail "lintian ended with $status"
    ;;

  run)
    scratch
    cd "$tmp"
    bin=$root/usr/bin
    truncate -s 1M card.img
    "$bin/primer" driver=card.img protocol=0x3D4BA288 prompt=0 </dev/null || fail "primer ended with $?"
    "$bin/harvest" driver=card.img format=ascii recordoutput=records.txt prompt=0 </dev/null ||
      fail "harvest ended with $?"
    [ "$(cat records.txt)" = "#00000000 CTRL (init)" ] || fail "records.txt: $(cat records.txt)"
    output=$("$bin/linecast" help </dev/null) || fail "linecast help ended with $?"
    [[ "$output" == *"QX_LINEDELAY"* ]] || fail "linecast help: $output"
    # No logger: flasher ends with its open message at once.
    status=0
    output=$(QX_COM1_DEVICE="$tmp/no-port" "$bin/flasher" </dev/null) || status=$?
    [ "$status" -eq 1 ] && [[ "$output" == *"error opening COM1:"* ]] ||
      fail "flasher without a port: status $status, output: $output"
    ;;

  version)
    program=$3
    scratch
    cd "$tmp"
    status=0
    output=$(HOME="$tmp" XDG_CONFIG_HOME="$tmp" QT_QPA_PLATFORM=offscreen \
      timeout 60 "$root/usr/bin/$program" --version </dev/null 2>&1) || status=$?
    echo "$output"
    [ "$status" -eq 0 ] || fail "$program --version ended with $status"
    [ -n "$output" ] || fail "$program --version shows nothing"
    ;;

  *)
    fail "unknown step $step"
    ;;
esac
