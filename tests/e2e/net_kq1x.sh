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
    # A raw line says once that the speed does not reach the far end;
    # nothing else is said.
    said=""
    [ $scheme = tcp ] && said="tcp://127.0.0.1:$sim_port: a raw line carries data only: the baud rate (-b) does not reach the far end, which keeps its own"
    [ "$(cat err.txt)" = "$said" ] || { cat err.txt; fail "kq$v over $scheme: standard error is not '$said'"; }
    cmp data.bin BACK.BIN || { cat -v out.txt; fail "kq$v over $scheme: download differs from upload"; }
    echo "ok: kq$v over $scheme: 1500 bytes up and back"
  done
  if [ $mode = rfc2217 ]; then
    [ "$(grep -c -- '^--   break' sim.log)" -ge 2 ] || { grep -- '^--' sim.log; fail "no break from the 1.x wake-ups"; }
  fi
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null; sim_pid=
done

# KQ 1.19 on a terminal left raw (no output processing): the line's reason
# when the server goes away ends with CR LF like the program's own lines.
if has_tool script bsdutils; then
  net_sim --1x --rfc2217 0 --log sim.log
  (kq_poll 60 grep -q ">" tty.txt && kill "$sim_pid") &
  : >tty.txt
  KQ_COM1=rfc2217://127.0.0.1:$sim_port timeout 60 script -q -f -c "$build/kq119 1" /dev/null </dev/null >tty.txt 2>&1
  wait
  grep -q "rfc2217://127.0.0.1:$sim_port: connection closed"$'\r'"$" tty.txt ||
    { cat -A tty.txt | tail -3; fail "kq119: the reason's line has no CR"; }
  echo "ok: kq119 on a raw terminal: the reason ends with CR LF"
  sim_pid=
fi
