#!/usr/bin/env bash
# KQ 1.19 sends a text file as CR and the bytes from 20h up, so the lines of
# an LF-only Intel file (as srec_cat writes it) reach the programmer run
# together on one line. The simulator reads them all: the 2 KiB come back
# whole with RH.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
need_tool srec_cat srecord
kq_sim --1x || exit 1
cd "$work"
head -c 2048 /dev/urandom >data.bin
srec_cat data.bin -binary -o data.hex -intel -line-length=43
! grep -q $'\r' data.hex || fail "srec_cat wrote CR LF lines"
printf 'E\rP\rH\rdata.hex\rRH 0,7FF\rB\rback.bin\r' >cmds.txt
KQ_COM1=$link timeout 300 "$build/kq119" 1 cmds.txt </dev/null >out.txt 2>&1
status=$?
[ "$status" = 0 ] || { cat -v out.txt; fail "kq119 status $status"; }
grep -q "Loaded 2048 bytes at 0000-07FF." out.txt || { cat -v out.txt; fail "not all loaded"; }
cmp data.bin BACK.BIN || fail "the bytes back differ"
echo "ok: kq119 sends an LF-only Intel file of 2 KiB and it loads whole"
