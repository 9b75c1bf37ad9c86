#!/usr/bin/env bash
# `cpack -G DEB` makes a package whose Depends name ncurses (and what else
# the programs link); unpacked into a temporary root with dpkg-deb, the
# programs' --version runs from there.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/install_deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/need_lib.bash"
need_tool cpack cmake
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/log"; fail "no .deb made"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libncursesw6*) ;; *) fail "no ncurses in Depends";; esac
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
for p in rompad kq kq105 kq119 kq9sim; do
  out=$("$work/root/usr/bin/$p" --version </dev/null) || fail "$p --version from the package: status $?"
  grep -q '^kq9tools [0-9]' <<<"$out" || fail "$p --version: $out"
done
[ -f "$work/root/usr/share/man/man1/kq.1" ] || fail "no kq.1 in the package"
echo "ok: the .deb unpacks and its programs run"
