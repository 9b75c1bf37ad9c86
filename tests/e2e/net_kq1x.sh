#!/usr/bin/env bash
# KQ 1.05 and KQ 1.19 against kq9sim --1x on the network, over RFC 2217
# (their break wakes the programmer as a real break) and over a raw line:
# a command file uploads a binary file with P and takes it back with RH,
# byte for byte, status 0; one simulator serves each client in turn.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
cd "$work"
head -c 1500 /dev/urandom >data.bin
printf 'E\r\nP\r\nB\rdata.bin\rRH\r\nB\rback.bin\rE\r\n' >cmds.txt
for mode in rfc2217 listen; do
  net_sim --1x --"$mode" 0 --log sim.log
  scheme=rfc2217
  [ $mode = listen ] && scheme=tcp
  for v in 105 119; do
    rm -f back.bin BACK.BIN
    KQ_COM1=$scheme://127.0.0.1:$sim_port timeout 120 "$build/kq$v" 1 cmds.txt </dev/null >out.txt 2>err.txt
    status=$?
    [ "$status" = 0 ] || { cat -v out.txt err.txt; fail "kq$v over $scheme: status $status"; }
    [ -s err.txt ] && { cat err.txt; fail "kq$v over $scheme: messages on standard error"; }
    cmp data.bin BACK.BIN || { cat -v out.txt; fail "kq$v over $scheme: download differs from upload"; }
    echo "ok: kq$v over $scheme: 1500 bytes up and back"
  done
  if [ $mode = rfc2217 ]; then
    [ "$(grep -c -- '^--   break' sim.log)" -ge 2 ] || { grep -- '^--' sim.log; fail "no break from the 1.x wake-ups"; }
  fi
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
done
