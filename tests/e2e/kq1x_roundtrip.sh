#!/usr/bin/env bash
# KQ 1.05 and KQ 1.19 against the simulator's 1.x conversation: a command
# file sends a binary file with P and takes it back with RH; the new file is
# byte-identical and each program ends with status 0. Both runs talk to the
# same simulator, one after the other, as a user would.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim --1x || exit 1
cd "$work"
head -c 1500 /dev/urandom >data.bin
for v in 105 119; do
  rm -f BACK.BIN
  printf 'P\r\nB\rdata.bin\rRH\r\nB\rback.bin\r' >cmds.txt
  KQ_COM1=$link timeout 120 "$build/kq$v" 1 cmds.txt </dev/null >out$v.txt 2>err$v.txt
  status=$?
  [ "$status" = 0 ] || { cat -v out$v.txt err$v.txt; fail "kq$v status $status"; }
  grep -q "KQ-9" out$v.txt || { cat -v out$v.txt; fail "kq$v: no sign-on"; }
  # Names typed at a question are upper-cased, as DOS keeps them.
  cmp data.bin BACK.BIN || { cat -v out$v.txt; fail "kq$v: download differs from upload"; }
  echo "ok: kq$v 1500 bytes up and back"
done
