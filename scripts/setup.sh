#!/usr/bin/env bash
# setup.sh PURPOSE...: installs the Debian packages that the named purposes
# need and that are not installed yet (as root; a non-root user with sudo
# gets sudo).
#
#   build     the console programs and their man pages (what scripts/demo.sh
#             builds)
#   desktop   the desktop programs qxpanel and qxview (Qt 6)
#   test      the unit and end-to-end tests, the desktop ones included
#   sanitize  the AddressSanitizer and UndefinedBehaviorSanitizer build
#   fuzz      the libFuzzer targets (clang)
#   package   the Debian package and its test
#   all       every purpose above (what scripts/test.sh needs)
#
# A package that is installed stays as it is (apt-get --no-upgrade). A
# missing one is installed together with what it depends on, and where it
# needs a newer version of an installed library, apt updates that library
# (Debian's Qt 6 wants the point release's libpcre2, for example). Nothing
# else is upgraded and nothing is removed (--no-remove). Before it installs,
# set-up shows what it installs and which installed packages apt updates for
# which new package: apt's simulation of each missing package alone says so.
# A package that apt cannot install ends set-up with status 1, its name and
# apt's reason, before anything is installed.
set -euo pipefail

declare -A needs=(
  # nlohmann-json3-dev: the JSON output of qx-records; libpcre2-dev: its
  # regular expressions (and the viewer's), fast enough for a whole card.
  # libsystemd-dev: sd-bus, the D-Bus client of the card code (UDisks2 opens
  # a card reader for a user without root; logind keeps the machine awake).
  [build]="cmake ninja-build g++ scdoc nlohmann-json3-dev libpcre2-dev libsystemd-dev"
  # libelf (pkg-config finds it) reads the version records of our programs;
  # Qt's SVG module exports pictures and draws the icons; shared-mime-info
  # and desktop-file-utils register the record files' MIME type and the
  # programs' desktop entries (and check them: desktop-file-validate).
  [desktop]="qt6-base-dev qt6-svg-dev libelf-dev pkg-config shared-mime-info desktop-file-utils"
  # googletest; losetup (mount), partx and blkid (util-linux), sfdisk
  # (fdisk), mkfs.vfat (dosfstools) and mkfs.ext2 (e2fsprogs) for the tests
  # on real block devices, partitioned images and a mounted partition; an
  # X server (xvfb, and xauth for xvfb-run) with xdotool, xwininfo
  # (x11-utils), a font and Xlib (libx11-dev, the clipboard) for the
  # desktop tests;
  # clang-format and git for the check that the tracked files are formatted;
  # dbus (dbus-daemon, dbus-send) for a system bus of the tests' own, with
  # python3-dbusmock for stand-ins of system services on it; openbox, a
  # real window manager for the desktop tests; locales, the sources from
  # which the tests make a locale with a decimal comma (localedef).
  [test]="locales libgtest-dev libgmock-dev clang-format git util-linux mount fdisk dosfstools e2fsprogs
          xvfb xauth xdotool x11-utils fonts-dejavu-core libx11-dev dbus python3-dbusmock openbox"
  # The sanitizers' run-time libraries of g++.
  [sanitize]="libasan8 libubsan1"
  # clang with libFuzzer (libclang-rt) and llvm-symbolizer (llvm) for the
  # sanitizers' stack traces.
  [fuzz]="clang libclang-rt-14-dev llvm"
  # dpkg-shlibdeps and dpkg-buildflags (dpkg-dev) and file for CPack's
  # dependency search and the package's build; lintian and man (man-db) for
  # the package's test, with appstreamcli (appstream) for the software
  # centres' metainfo.
  [package]="dpkg-dev file lintian man-db appstream"
)
order=(build desktop test sanitize fuzz package)

usage() {
  echo "usage: $0 PURPOSE... (${order[*]} all)" >&2
  exit 2
}
[ $# -gt 0 ] || usage
wanted=()
for purpose in "$@"; do
  if [ "$purpose" = all ]; then
    wanted+=("${order[@]}")
  elif [ -n "${needs[$purpose]+set}" ]; then
    wanted+=("$purpose")
  else
    usage
  fi
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q " ok installed$"
}

missing=()
for purpose in "${wanted[@]}"; do
  for p in ${needs[$purpose]}; do
    installed "$p" || [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
  done
done
[ ${#missing[@]} -gt 0 ] || exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive LC_ALL=C
apt_install=(apt-get install -q --no-install-recommends --no-upgrade --no-remove)

# apt's simulation of installing the given packages, into $plan; fails as
# apt does when it finds no way to install them.
simulate() {
  plan=$("${apt_install[@]}" -s "$@" 2>&1)
}
# The installed packages that the simulation in $plan updates (or
# downgrades), one "name old -> new" a line.
updates() {
  sed -n 's/^Inst \([^ ]*\) \[\([^]]*\)\] (\([^ ]*\) .*/\1 \2 -> \3/p' <<<"$plan"
}
# apt's reason for a failed simulation in $plan: its errors, with the list of
# unmet dependencies where it gives one.
reason() {
  awk '/unmet dependencies:/ { unmet = 1 } unmet || /^E: / { print "  " $0 }' <<<"$plan"
}

$sudo apt-get update -q >/dev/null
declare -A needed_by=()
failed=0
for p in "${missing[@]}"; do
  if ! simulate "$p"; then
    echo "setup: apt cannot install $p:" >&2
    reason >&2
    failed=1
    continue
  fi
  while read -r name _; do
    needed_by[$name]+=" $p"
  done < <(updates)
done
[ $failed -eq 0 ] || exit 1
if ! simulate "${missing[@]}"; then
  echo "setup: apt cannot install ${missing[*]} together:" >&2
  reason >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
changes=$(updates)
if [ -n "$changes" ]; then
  echo "setup: apt updates these installed packages, as the new ones need newer versions:"
  while read -r name change; do
    echo "  $name $change (for${needed_by[$name]:- these packages together})"
  done <<<"$changes"
fi
$sudo "${apt_install[@]}" -y "${missing[@]}"
