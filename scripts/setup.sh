#!/usr/bin/env bash
# setup.sh PURPOSE...: installs the Debian packages that the named purposes
# need and that are not installed yet (as root; a non-root user with sudo
# gets sudo).
#
#   build     the console programs and their man pages (what scripts/demo.sh
#             builds)
#   desktop   the desktop front end qxpanel (Qt 6)
#   test      the unit and end-to-end tests, the desktop ones included
#   sanitize  the AddressSanitizer and UndefinedBehaviorSanitizer build
#   fuzz      the libFuzzer targets (clang)
#   package   the Debian package and its test
#   all       every purpose above (what scripts/test.sh needs)
#
# Nothing that is installed changes: a package that is installed in any
# version is left as it is, and a missing one is installed in the newest
# version whose installation upgrades, downgrades and removes no installed
# package (apt's simulation shows it beforehand). A package that cannot be
# installed that way is left out with a message; the step that needs it
# then fails or, for a test, skips with its own message.
set -euo pipefail

declare -A needs=(
  [build]="cmake ninja-build g++ scdoc"
  # libelf (pkg-config finds it) reads the version records of our programs.
  [desktop]="qt6-base-dev libqt6svg6 libelf-dev pkg-config"
  # googletest; losetup (mount), partx and blkid (util-linux), sfdisk
  # (fdisk) and mkfs.vfat (dosfstools) for the tests on real block devices
  # and partitioned images; an X server with xdotool, xwininfo (x11-utils)
  # and a font for the desktop tests; desktop-file-validate; clang-format
  # for the check that the tree is formatted.
  [test]="libgtest-dev libgmock-dev clang-format util-linux mount fdisk dosfstools
          xvfb xauth xdotool x11-utils fonts-dejavu-core desktop-file-utils"
  # The sanitizers' run-time libraries of g++.
  [sanitize]="libasan8 libubsan1"
  # clang with libFuzzer (libclang-rt) and llvm-symbolizer (llvm) for the
  # sanitizers' stack traces.
  [fuzz]="clang libclang-rt-14-dev llvm"
  # dpkg-shlibdeps and dpkg-buildflags (dpkg-dev) and file for CPack's
  # dependency search and the package's build; lintian and man (man-db) for
  # the package's test.
  [package]="dpkg-dev file lintian man-db"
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
export DEBIAN_FRONTEND=noninteractive
apt_install=(apt-get install -q --no-install-recommends --no-upgrade --no-remove)

# What installing the given package versions would change of the installed
# ones: apt's simulation lines "Inst name [old version] ..." (an upgrade or
# a downgrade) and "Remv ...". Fails when apt finds no solution at all.
changes_to_installed() {
  local plan
  plan=$("${apt_install[@]}" -s "$@" 2>/dev/null) || return 1
  grep -E '^(Inst [^ ]+ \[|Remv )' <<<"$plan" || true
}

$sudo apt-get update -q
chosen=()
for p in "${missing[@]}"; do
  pick=""
  # Newest first, as apt-cache madison lists them.
  for v in $(apt-cache madison "$p" | awk -F'|' '{ gsub(/ /, "", $2); if (!seen[$2]++) print $2 }'); do
    if changes=$(changes_to_installed "$p=$v") && [ -z "$changes" ]; then
      pick="$p=$v"
      break
    fi
  done
  if [ -n "$pick" ]; then
    chosen+=("$pick")
  else
    echo "setup: $p is left out: no version of it installs without changing installed packages" >&2
  fi
done
[ ${#chosen[@]} -gt 0 ] || exit 0
# Each one alone changes nothing; together they must not either.
if ! changes=$(changes_to_installed "${chosen[@]}") || [ -n "$changes" ]; then
  echo "setup: installing ${chosen[*]} together would change installed packages:" >&2
  echo "${changes:-(apt finds no solution)}" >&2
  exit 1
fi
echo "setup: installing ${chosen[*]}"
$sudo "${apt_install[@]}" -y "${chosen[@]}"
