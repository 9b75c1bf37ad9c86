#!/usr/bin/env bash
# A command file uploads a binary file with P and downloads it back with RH:
# the new file is byte-identical and KQ ends with status 0. Run without a
# terminal, as from a script.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim || exit 1
cd "$work"
head -c 3000 /dev/urandom >data.bin
printf 'P\r\nb\r\ndata.bin\r\nRH\r\nb\r\nback.bin\r\nQ\r\n' >cmds.txt
# No -b: the speed is measured (a present-day machine gets 38400).
KQ_COM1=$link timeout 120 "$build/kq" 1 cmds.txt </dev/null >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat err.txt; fail "status $status"; }
[ -s err.txt ] && { cat err.txt; fail "messages on standard error"; }
cmp data.bin back.bin || fail "download differs from upload"
echo "ok: 3000 bytes up and back"
