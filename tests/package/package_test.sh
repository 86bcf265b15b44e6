#!/usr/bin/env bash
# package_test.sh STEP WORK [...]: the Debian package of a build, made by
# scripts/package.sh and unpacked into WORK/root as dpkg would install it.
#
#   build WORK BUILD         packs BUILD into WORK and unpacks it (the
#                            fixture of the other steps)
#   contents WORK VERSION    file name, dependencies, a man page for every
#                            program (apropos finds each), the documents,
#                            the desktop entries, AppStream metainfo, the
#                            record file's MIME type and icon
#   lintian WORK             no errors, warnings or pedantic findings from lintian
#   run WORK                 the unpacked programs prepare and read a card
#   version WORK PROGRAM     PROGRAM --version ends with 0 and shows a text
#   reproducible WORK SOURCE the last commit of SOURCE, cloned into two
#                            folders of different names and packed in each,
#                            gives the same bytes twice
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
    # apropos finds every program by the name of the system.
    scratch
    cp -r "$root/usr/share/man" "$tmp/man"
    mandb -q -c "$tmp/man" || fail "mandb on the package's man pages ended with $?"
    found=$(apropos -M "$tmp/man" quorvex | sed 's/ .*//' | sort | tr '\n' ' ')
    [ "$found" = "$(echo $programs | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
      fail "apropos quorvex finds \"$found\", not every program: $(echo $programs)"

    # Qt's SVG library and plugins are one dependency, named once.
    [ "$(tr ',' '\n' <<<"$depends" | grep -c 'libqt6svg6')" -le 1 ] || fail "libqt6svg6 twice in Depends: $depends"

    # What a software centre reads: a valid AppStream entry for each desktop
    # program, of this version, whose screenshots are pictures of docs/.
    for program in qxpanel qxview; do
      [ -e "$root/usr/bin/$program" ] || continue
      metainfo=$root/usr/share/metainfo/$program.metainfo.xml
      [ -f "$metainfo" ] || fail "$program without its AppStream metainfo"
      appstreamcli validate --no-net "$metainfo" >/dev/null || fail "$(appstreamcli validate --no-net "$metainfo")"
      grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo names no release $version"
      grep -q '<launchable type="desktop-id">'"$program"'.desktop</launchable>' "$metainfo" ||
        fail "$metainfo does not launch $program.desktop"
      pictures=$(sed -n 's|.*<image>.*/docs/\([^<]*\)</image>.*|\1|p' "$metainfo")
      [ -n "$pictures" ] || fail "$metainfo shows no screenshot"
      for picture in $pictures; do
        [ -f "$doc/docs/$picture" ] || fail "$metainfo shows $picture, which docs/ does not hold"
      done
    done
    if [ -e "$root/usr/bin/qxview" ]; then
      grep -q '<icon name="application-x-quorvex-records"/>' "$root/usr/share/mime/packages/qxview.xml" ||
        fail "the record file's MIME type names no icon"
      [ -f "$root/usr/share/icons/hicolor/scalable/mimetypes/application-x-quorvex-records.svg" ] ||
        fail "the record file's icon is not installed"
    fi
    echo "programs: $(echo $programs)"
    ;;

  lintian)
    status=0
    report=$(lintian --pedantic --fail-on error,warning,pedantic "$(the_package)" 2>&1) || status=$?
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

  reproducible)
    source=$3
    rm -rf "$work"
    mkdir -p "$work"
    commit=$(git -C "$source" rev-parse HEAD)
    debs=()
    for tree in first/quorvex second/other-name; do
      dir=$work/$tree
      git clone --quiet --no-checkout "$source" "$dir"
      git -C "$dir" checkout --quiet "$commit"
      (cd "$work" && SOURCE_DATE_EPOCH= bash "$dir/scripts/package.sh" "$dir/build-package" "$dir/out" >/dev/null) ||
        fail "packing the clone in $dir"
      debs+=("$dir"/out/quorvex_*.deb)
    done
    if ! cmp -s "${debs[0]}" "${debs[1]}"; then
      for i in 0 1; do dpkg-deb -R "${debs[$i]}" "$work/unpacked$i"; done
      diff -r "$work/unpacked0" "$work/unpacked1" | head -n 20 >&2 || true
      fail "two packages of commit $commit differ: ${debs[*]}"
    fi
    echo "commit $commit packs to the same bytes twice: $(sha256sum <"${debs[0]}" | cut -c1-16)"
    rm -rf "$work"
    ;;

  *)
    fail "unknown step $step"
    ;;
esac
