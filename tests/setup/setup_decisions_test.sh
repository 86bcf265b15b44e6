#!/usr/bin/env bash
# setup_decisions_test.sh: what scripts/setup.sh decides, against stand-in
# apt-get, dpkg-query and sudo on PATH. The stand-in apt-get replays apt's
# simulations recorded on a Debian 12 machine without Qt (fixtures/, cut to
# the lines that matter) and records every call; the stand-in dpkg-query
# reports a chosen list of packages as missing and all others as installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
setup=$here/../../scripts/setup.sh
fixtures=$here/fixtures

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin
mkdir "$bin"

cat >"$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=... PACKAGE
package=${!#}
if grep -qx -- "$package" "$FAKE/missing"; then
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
printf 'install ok installed'
EOF
cat >"$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE/calls"
[ "$1" = install ] || exit 0
packages=()
simulation=0
for word in "${@:2}"; do
  case $word in
    -s) simulation=1 ;;
    -*) ;;
    *) packages+=("$word") ;;
  esac
done
[ $simulation -eq 1 ] || exit 0
# The simulation of this set of packages, in any order: sims/<a+b+...>.
key=$(printf '%s\n' "${packages[@]}" | sort | paste -sd+)
[ -f "$FAKE/sims/$key" ] || { echo "stand-in apt-get: no simulation of $key" >&2; exit 99; }
cat "$FAKE/sims/$key"
exit "$(cat "$FAKE/sims/$key.status" 2>/dev/null || echo 0)"
EOF
cat >"$bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec "$@"
EOF
chmod +x "$bin"/*

failures=0
fail() {
  echo "FAIL [$case]: $*" >&2
  failures=$((failures + 1))
}

# start CASE MISSING...: a fresh stand-in machine on which MISSING are the
# packages that are not installed.
start() {
  case=$1
  shift
  export FAKE=$scratch/$case
  mkdir -p "$FAKE/sims"
  printf '%s\n' "$@" >"$FAKE/missing"
  : >"$FAKE/calls"
}
# simulation PACKAGES FIXTURE [STATUS] [SED]: what apt's simulation of
# PACKAGES ('+'-joined, sorted) shows and its exit status; SED renames the
# recorded package where a recording of another one stands in.
simulation() {
  sed "${4:-}" "$fixtures/$2" >"$FAKE/sims/$1"
  echo "${3:-0}" >"$FAKE/sims/$1.status"
}
# run PURPOSE...: scripts/setup.sh on the stand-in machine.
run() {
  status=0
  PATH=$bin:$PATH bash "$setup" "$@" >"$FAKE/out" 2>&1 || status=$?
  output=$(cat "$FAKE/out")
}
expect_status() {
  [ "$status" -eq "$1" ] || fail "status $status, expected $1; output:"$'\n'"$output"
}
expect_output() {
  grep -qxF -- "$1" "$FAKE/out" || fail "no line \"$1\" in the output:"$'\n'"$output"
}
# The real installation, if any, as apt-get was called for it.
install_line() {
  grep -v -e '^apt-get update' -e ' -s ' "$FAKE/calls" || true
}
expect_install() {
  local line
  line=$(install_line)
  [ "$line" = "$1" ] || fail "install call \"$line\", expected \"$1\""
}
apt_install="apt-get install -q --no-install-recommends --no-upgrade --no-remove -y"

# A missing package that needs nothing else updated: installed, and only it.
start new_package scdoc
simulation scdoc new_package.txt 0 s/hello/scdoc/g
run build
expect_status 0
expect_output "setup: installing scdoc"
expect_install "$apt_install scdoc"
grep -q "updates" <<<"$output" && fail "an update is announced where there is none"

# Qt and lintian need newer libraries than the installed point release: set-up
# installs them anyway, names every update and the package it is for.
start qt qt6-base-dev lintian
simulation qt6-base-dev qt_base.txt
simulation lintian lintian.txt
simulation lintian+qt6-base-dev qt_and_lintian.txt
run desktop package
expect_status 0
expect_output "setup: installing qt6-base-dev lintian"
expect_output "setup: apt updates these installed packages, as the new ones need newer versions:"
expect_output "  libpcre2-8-0 10.42-1 -> 10.42-1+deb12u2 (for qt6-base-dev)"
expect_output "  perl 5.36.0-7+deb12u2 -> 5.36.0-7+deb12u4 (for lintian)"
expect_output "  perl-modules-5.36 5.36.0-7+deb12u2 -> 5.36.0-7+deb12u4 (for lintian)"
expect_install "$apt_install qt6-base-dev lintian"
# The block comes first, before apt's own output.
[ "$(head -n 1 "$FAKE/out")" = "setup: installing qt6-base-dev lintian" ] || fail "the output does not begin with the block"

# A package apt cannot install: set-up names it with apt's reason, installs
# nothing, not even the packages that could be installed, and ends with 1.
start not_found scdoc cmake
simulation scdoc not_found.txt 100 s/no-such-package-qx/scdoc/g
simulation cmake new_package.txt 0 s/hello/cmake/g
run build
expect_status 1
expect_output "setup: apt cannot install scdoc:"
expect_output "  E: Unable to locate package scdoc"
expect_install ""

# Everything present: apt is not asked at all, not even to update its lists.
start present
run all
expect_status 0
[ -z "$output" ] || fail "output where nothing is missing: $output"
[ ! -s "$FAKE/calls" ] || fail "apt-get was called: $(cat "$FAKE/calls")"

# An unknown purpose is a usage error.
start usage
run build nonsense
expect_status 2
[ ! -s "$FAKE/calls" ] || fail "apt-get was called: $(cat "$FAKE/calls")"

[ $failures -eq 0 ] || exit 1
echo "set-up's decisions: all cases hold"
