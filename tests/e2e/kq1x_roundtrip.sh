#!/usr/bin/env bash
# KQ 1.05 and KQ 1.19 against the simulator's 1.x conversation: a command
# file sends a binary file with P and takes it back with RH (binary) and RI
# (Intel records, read back with srec_cat); both copies equal the original
# and each program ends with status 0. A command file naming a file that is
# not there ends with status 1, and so does a run that finds no programmer
# while standard input is at its end. Both programs talk to the same simulator,
# one after the other, as a user would.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim --1x || exit 1
cd "$work"
head -c 1500 /dev/urandom >data.bin
for v in 105 119; do
  rm -f BACK.BIN BACK.HEX
  printf 'E\r\nP\r\nB\rdata.bin\rRH\r\nB\rback.bin\rRI 0,5DB\r\nback.hex\r' >cmds.txt
  KQ_COM1=$link timeout 300 "$build/kq$v" 1 cmds.txt </dev/null >out$v.txt 2>err$v.txt
  status=$?
  [ "$status" = 0 ] || { cat -v out$v.txt err$v.txt; fail "kq$v status $status"; }
  grep -q "KQ-9" out$v.txt || { cat -v out$v.txt; fail "kq$v: no sign-on"; }
  # Names typed at a question are upper-cased, as DOS keeps them.
  cmp data.bin BACK.BIN || { cat -v out$v.txt; fail "kq$v: binary download differs from upload"; }
  if has_tool srec_cat srecord; then
    srec_cat BACK.HEX -intel -o - -binary | cmp - data.bin ||
      { cat -v out$v.txt; fail "kq$v: Intel download differs from upload"; }
  fi
  echo "ok: kq$v 1500 bytes up and back, binary and Intel"

  printf 'E\r\n' >first.txt
  KQ_COM1=$link timeout 300 "$build/kq$v" 1 first.txt nosuch.txt first.txt </dev/null >miss$v.txt 2>&1
  status=$?
  [ "$status" = 1 ] || { cat -v miss$v.txt; fail "kq$v: status $status after a missing file"; }
  grep -q "Cannot open nosuch.txt for input." miss$v.txt || { cat -v miss$v.txt; fail "kq$v: no message"; }
  [ "$(grep -c Erased miss$v.txt)" = 1 ] || { cat -v miss$v.txt; fail "kq$v: went on after the missing file"; }
  echo "ok: kq$v a missing command file stops with status 1"
done

# V1.19's wake-up choices: -s (CR after 800 ms, then SILENT: no upload
# report) and -n (a NUL); each signs on and takes a one-byte upload.
printf '\x5A' >one.bin
printf 'P\r\nB\rone.bin\rRH 0,0\r\nH\rone.hex\r' >one.txt
for opt in -s -n; do
  rm -f ONE.HEX
  KQ_COM1=$link timeout 300 "$build/kq119" 1 $opt one.txt </dev/null >opt.txt 2>&1
  status=$?
  [ "$status" = 0 ] || { cat -v opt.txt; fail "kq119 $opt status $status"; }
  grep -q "KQ-9 Universal Programmer" opt.txt || { cat -v opt.txt; fail "kq119 $opt: no sign-on"; }
  [ "$(tr -d '\r\n\004' <ONE.HEX)" = 5A ] || { cat -v opt.txt ONE.HEX; fail "kq119 $opt: byte not back"; }
  if [ "$opt" = -s ]; then
    ! grep -q "Loaded" opt.txt || { cat -v opt.txt; fail "kq119 -s: SILENT not taken"; }
  else
    grep -q "Loaded 1 bytes" opt.txt || { cat -v opt.txt; fail "kq119 -n: no upload report"; }
  fi
  echo "ok: kq119 $opt signs on and moves a byte up and back"
done

# A programmer that never answers, standard input at its end: the keyboard
# loop ends by itself and the status is 1.
"$build/kq9sim" --1x --silent "$work/mute" >"$work/mute.out" 2>&1 &
mute_pid=$!
trap 'kill $mute_pid 2>/dev/null; wait $mute_pid 2>/dev/null; kq_cleanup' EXIT
for _ in $(seq 600); do [ -e "$work/mute" ] && break; sleep 0.05; done
for v in 105 119; do
  KQ_COM1=$work/mute timeout 300 "$build/kq$v" 1 </dev/null >mute$v.txt 2>&1
  status=$?
  [ "$status" = 1 ] || { cat -v mute$v.txt; fail "kq$v: status $status with no programmer"; }
  grep -q "Cannot access programmer" mute$v.txt || { cat -v mute$v.txt; fail "kq$v: no message"; }
  echo "ok: kq$v with no programmer and no keyboard ends with status 1"
done
