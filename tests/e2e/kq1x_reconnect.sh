#!/usr/bin/env bash
# A half-typed command left on the simulator's 1.x line by an earlier
# connection must not spoil the next KQ's wake-up: V1.05's CR would run the
# leftover RH (a 64 KiB download), V1.19's blank would join it (no sign-on).
# Opening the line again is a new connection, which empties the line.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim --1x || exit 1
cd "$work"
for v in 105 119; do
  # The earlier connection: the programmer woken, "RH" typed, no Enter.
  { printf '\r'; sleep 0.5; printf 'RH'; sleep 0.3; } >"$link"
  KQ_COM1=$link timeout 120 "$build/kq$v" 1 </dev/null >out$v.txt 2>&1
  status=$?
  [ "$status" = 0 ] || { cat -v out$v.txt; fail "kq$v: status $status after a half-typed line"; }
  grep -q "KQ-9 Universal Programmer" out$v.txt || { cat -v out$v.txt; fail "kq$v: no sign-on"; }
  ! grep -q "Binary file or Hex file" out$v.txt || { cat -v out$v.txt; fail "kq$v: the leftover RH ran"; }
  [ "$(wc -c <out$v.txt)" -lt 4000 ] || { head -c 2000 out$v.txt | cat -v; fail "kq$v: a download came"; }
  echo "ok: kq$v signs on after a half-typed line of an earlier connection"
done
