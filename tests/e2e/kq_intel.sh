#!/usr/bin/env bash
# An Intel hex file uploaded with P and downloaded with RI gives the same
# bytes at the same addresses (compared by srec_cmp).
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
command -v srec_cat >/dev/null || fail "srec_cat missing (Debian package srecord)"
kq_sim || exit 1
cd "$work"
head -c 2000 /dev/urandom >raw.bin
srec_cat raw.bin -binary -offset 0x0100 -o in.hex -intel -line-length=44 || fail "srec_cat"
# The upload goes as a hex file; RI asks only for the name.
printf 'P\r\nh\r\nin.hex\r\nRI\r\nout.hex\r\nQ\r\n' >cmds.txt
KQ_COM1=$link timeout 120 "$build/kq" 1 -b38400 cmds.txt </dev/null >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat err.txt; fail "status $status"; }
[ -s out.hex ] || fail "nothing downloaded"
# The download runs from 0; the bytes below 0x100 are the unprogrammed FF.
srec_cmp in.hex -intel out.hex -intel -crop 0x100 0x8D0 || fail "download differs"
srec_cat out.hex -intel -crop 0 0x100 -o low.bin -binary || fail "srec_cat low"
[ "$(od -An -tx1 -v low.bin | tr -d ' \n' | tr -d f)" = "" ] || fail "bytes below 0x100 are not FF"
echo "ok: Intel records up and back"
