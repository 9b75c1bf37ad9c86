#!/usr/bin/env bash
# The manual pages lint clean (groff and mandoc), and `cmake --install`
# into a fresh prefix puts the five programs, the manual pages (gzipped;
# kq105 and kq119 lead to kq), the notes, the examples, the licence and the
# changelog where GNUInstallDirs says; the pages name the notes' folder of
# that prefix; the installed programs run from there and hold no test seam
# (no fault switch, no double, no scripted keys: nm; no ROMPAD_FAULT
# in the file, and a save under it that works). A build with the seams (the
# test build given as $1) refuses to install.
set -uo pipefail
tests=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/install_man.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/need_lib.bash"
. "$(dirname "$0")/release_lib.bash"
need_tool nm binutils
need_tool groff groff-base
need_tool mandoc mandoc
for page in "$src"/docs/man/*.1; do
  out=$(groff -ww -z -man "$page" 2>&1) && [ -z "$out" ] || fail "groff on $page: $out"
  out=$(mandoc -T lint -W warning "$page" 2>&1) && [ -z "$out" ] || fail "mandoc on $page: $out"
done
echo "ok: manual pages lint clean"

if cmake --install "$tests" --prefix "$work/seams" >"$work/log" 2>&1; then
  fail "a build with the test seams ($tests) installed"
fi
grep -q 'test seams' "$work/log" || { cat "$work/log"; fail "the refused install does not say why"; }
[ ! -e "$work/seams/bin" ] || fail "the refused install left programs in $work/seams/bin"
build=$(release_build "$src") || fail "the release build"
cmake --install "$build" --prefix "$work/p" >"$work/log" 2>&1 || { cat "$work/log"; fail "install"; }
cd "$work/p"
for f in bin/rompad bin/kq bin/kq105 bin/kq119 bin/kq9sim; do
  [ -x "$f" ] || fail "$f not installed"
done
for m in rompad kq kq105 kq119 kq9sim; do
  [ -f share/man/man1/$m.1.gz ] || fail "$m.1.gz not installed"
  [ ! -e share/man/man1/$m.1 ] || fail "$m.1 installed uncompressed"
done
for m in kq105 kq119; do
  [ "$(readlink share/man/man1/$m.1.gz)" = kq.1.gz ] || fail "$m.1.gz does not lead to kq.1.gz"
done
for f in README.md kq.md kq1x.md sim.md examples/sample.hex copyright changelog.gz; do
  [ -f share/doc/kq9tools/$f ] || fail "doc $f not installed"
done
grep -q 'Permission is hereby granted' share/doc/kq9tools/copyright || fail "copyright holds no licence"
zcat share/doc/kq9tools/changelog.gz | grep -q '^kq9tools (' || fail "changelog.gz is not a changelog"
# Each page that names the notes names them where this prefix has them.
for m in rompad kq kq9sim; do
  zcat share/man/man1/$m.1.gz | grep -qF "$work/p/share/doc/kq9tools" ||
    fail "$m.1 does not name $work/p/share/doc/kq9tools"
  zcat share/man/man1/$m.1.gz | grep -qF "/usr/share/doc/kq9tools" && fail "$m.1 still names /usr/share/doc"
done
# The page renders as the name it is called by.
MANPATH=$work/p/share/man man -P cat kq119 2>/dev/null | grep -q 'kq, kq105, kq119' ||
  mandoc -T utf8 share/man/man1/kq119.1.gz | grep -q 'kq, kq105, kq119' || fail "kq119.1 does not show kq(1)"
bin/kq105 --version | grep -q "V1.05" || fail "installed kq105 --version"

# No test seam in the installed programs. The same names in the test
# build's programs show the look can find them.
SEAMS=' (fil_fault|fil_faulted|fil_fault_spec|fil_fault_fired|con_twin[a-z_]*|pc_con_[a-z_]*|pc_double[a-z_]*|pc_settle|kq_idle|kit_idle_check|hl_[a-z_]*)(\(|$)'
for p in rompad kq kq105 kq119 kq9sim; do
  syms=$(nm -C "bin/$p") || fail "nm bin/$p"
  grep -qE ' main$' <<<"$syms" || fail "nm finds no main in bin/$p: the look below would prove nothing"
  found=$(grep -E "$SEAMS" <<<"$syms") && fail "bin/$p holds test seams: $found"
  grep -qa ROMPAD_FAULT "bin/$p" && fail "bin/$p names ROMPAD_FAULT"
done
syms=$(nm -C "$tests/rompad") || fail "nm $tests/rompad"
grep -qE "$SEAMS" <<<"$syms" || fail "the look finds no seam in the test build's rompad either"
grep -qa ROMPAD_FAULT "$tests/rompad" || fail "the test build's rompad does not name ROMPAD_FAULT"
# ROMPAD_FAULT is read by the test build only: under it the installed
# rompad saves whole, where the test build's finds the disk full.
cp "$src/examples/sample.hex" "$work/in.hex"
ROMPAD_FAULT=diskfull:0 bin/rompad --load "$work/in.hex" --save "$work/out.bin" --type binary \
  </dev/null >"$work/batch" 2>&1 || { cat "$work/batch"; fail "installed rompad under ROMPAD_FAULT"; }
[ -s "$work/out.bin" ] || fail "installed rompad under ROMPAD_FAULT wrote nothing"
ROMPAD_FAULT=diskfull:0 "$tests/rompad" --load "$work/in.hex" --save "$work/seam.bin" --type binary \
  </dev/null >/dev/null 2>&1 && fail "the test build's rompad saved under ROMPAD_FAULT=diskfull:0"
echo "ok: the installed programs hold no test seam"
echo "ok: cmake --install puts programs, pages, notes and examples in place"
