#!/usr/bin/env bash
# `cpack -G DEB` makes a package that lintian finds no error in, whose
# Depends name ncurses (and what else the programs link) and whose
# Maintainer is the build's KQ_MAINTAINER, as the changelog's signature;
# unpacked into a temporary root with dpkg-deb, the programs' --version
# runs from there, and the manual pages name the package's notes folder.
# The package is made from the release build, without the test seams.
set -uo pipefail
src=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/install_deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/need_lib.bash"
. "$(dirname "$0")/release_lib.bash"
need_tool cpack cmake
need_tool dpkg-deb dpkg
need_tool dpkg-shlibdeps dpkg-dev
need_tool lintian lintian
build=$(release_build "$src") || fail "the release build"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/log"; fail "no .deb made"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in *libncursesw6*) ;; *) fail "no ncurses in Depends";; esac
# Errors fail; warnings and infos (hardening flags, the programs' own
# spellings) are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lint" 2>&1
status=$?
grep -v 'root privileges' "$work/lint"
[ "$status" = 0 ] && ! grep -q '^E: ' "$work/lint" || fail "lintian: status $status, errors above"
want=$(sed -n 's/^KQ_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -n "$want" ] && [ "$(dpkg-deb -f "$deb" Maintainer)" = "$want" ] ||
  fail "Maintainer is '$(dpkg-deb -f "$deb" Maintainer)', not KQ_MAINTAINER '$want'"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
zcat "$work/root/usr/share/doc/kq9tools/changelog.gz" | grep -qF -- " -- $want  " ||
  fail "the changelog is not signed by KQ_MAINTAINER"
for p in rompad kq kq105 kq119 kq9sim; do
  out=$("$work/root/usr/bin/$p" --version </dev/null) || fail "$p --version from the package: status $?"
  grep -q '^kq9tools [0-9]' <<<"$out" || fail "$p --version: $out"
  grep -qa ROMPAD_FAULT "$work/root/usr/bin/$p" && fail "$p in the package names ROMPAD_FAULT"
done
[ -f "$work/root/usr/share/man/man1/kq.1.gz" ] || fail "no kq.1.gz in the package"
zcat "$work/root/usr/share/man/man1/kq.1.gz" | grep -qF "/usr/share/doc/kq9tools" ||
  fail "kq.1 in the package does not name /usr/share/doc/kq9tools"
echo "ok: the .deb unpacks and its programs run"
