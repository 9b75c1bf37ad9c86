#!/usr/bin/env bash
# KQ 2.05a against kq9sim --rfc2217: the attention pulse crosses the link as
# a real break (no NUL byte), and a command file moves a file up and back.
# Then the cable is pulled (--unplug-after): in the idle session and in the
# middle of an upload KQ ends with "KQ-9 not present." and status 1, within
# a second of the pull; on a raw line, where the pull closes the
# connection, too, with the address named on standard error.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
need_tool tmux tmux
cd "$work"

net_sim --rfc2217 0 --log sim.log
url=rfc2217://127.0.0.1:$sim_port
head -c 3000 /dev/urandom >data.bin
printf 'P\r\nb\r\ndata.bin\r\nRH\r\nb\r\nback.bin\r\nQ\r\n' >cmds.txt
KQ_COM1=$url timeout 120 "$build/kq" 1 cmds.txt </dev/null >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat err.txt sim.log; fail "status $status"; }
[ -s err.txt ] && { cat err.txt; fail "messages on standard error"; }
cmp data.bin back.bin || fail "download differs from upload"
# The break comes before the blank that wakes the programmer, and no NUL
# byte crossed as data.
first_break=$(grep -n -- '^--   break' sim.log | head -1 | cut -d: -f1)
first_pc=$(grep -n '^PC   ' sim.log | head -1 | cut -d: -f1)
[ -n "$first_break" ] && [ "$first_break" -lt "$first_pc" ] || { cat sim.log | head; fail "no break before the wake-up"; }
grep -q '^PC   "\\x00' sim.log && fail "the attention pulse went as a NUL byte"
echo "ok: attention pulse as a break; 3000 bytes up and back over RFC 2217"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null

# unplugged MODE SECONDS WHAT KQ-ARGS...: KQ ends with the message and
# status 1 within a second of the pull. MODE rfc2217 or listen (raw, where
# the pull closes the connection).
unplugged() {
  local mode=$1 secs=$2 what=$3 scheme=rfc2217
  shift 3
  [ "$mode" = listen ] && scheme=tcp
  net_sim --"$mode" 0 --unplug-after "$secs" --log sim.log
  local t0
  t0=$(date +%s%N)
  if [ $# -gt 0 ]; then
    KQ_COM1=$scheme://127.0.0.1:$sim_port timeout 120 "$build/kq" 1 -b38400 "$@" </dev/null >out.txt 2>err.txt
    status=$?
  else
    # The keyboard session needs a terminal: tmux gives it one.
    rm -f status.txt
    : >out.txt
    tmux -L "kq_unplug_$$" -f /dev/null new-session -d -x 80 -y 25 \
      "cd $work; KQ_COM1=$scheme://127.0.0.1:$sim_port $build/kq 1 -b38400 2>err.txt; echo \$? >status.txt" ||
      fail "$what: tmux did not start"
    kq_poll 120 test -s status.txt || { tmux -L "kq_unplug_$$" kill-server; fail "$what: KQ did not end"; }
    status=$(cat status.txt)
    tmux -L "kq_unplug_$$" kill-server 2>/dev/null
  fi
  local ms late
  ms=$(ms_since "$t0")
  late=$(( ms - secs * 1000 ))
  [ "$status" = 1 ] || { cat -v err.txt; fail "$what: status $status"; }
  grep -q "KQ-9 not present." out.txt err.txt || { cat -v out.txt err.txt; fail "$what: no message"; }
  grep -q -- '^--   unplugged' sim.log ||
    { cat -v err.txt "$sim_out"; tail -5 sim.log; fail "$what: the simulator did not pull the cable"; }
  [ "$scheme" = tcp ] && { grep -q "connection closed" err.txt || { cat err.txt; fail "$what: no message naming the address"; }; }
  [ "$late" -lt 1000 ] || fail "$what: KQ ended $late ms after the pull"
  [ "$late" -ge 0 ] || fail "$what: KQ ended before the pull ($late ms)"
  echo "ok: $what: KQ-9 not present., status 1, $late ms after the pull"
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
}

unplugged rfc2217 2 "idle session"
unplugged listen 2 "raw line, idle session"
# 64 KiB at 38400 baud take some 17 s: the pull comes in the middle.
head -c 65536 /dev/urandom >big.bin
printf 'P\r\nb\r\nbig.bin\r\nQ\r\n' >big.txt
unplugged rfc2217 4 "upload" big.txt
grep -q '^PC   "' sim.log && ! grep -q "bytes loaded" sim.log || { tail -3 sim.log | cut -c1-200; fail "upload was not under way"; }

# The keyboard session with standard error on the terminal: the reason the
# line went, which comes while KQ's full screen has the terminal, is shown
# after the screen is given back, before "KQ-9 not present."; that -b does
# not reach the far end of a raw line is told once, before the screen.
net_sim --listen 0 --unplug-after 2 --log sim.log
rm -f status.txt
tmux -L "kq_unplug_$$" -f /dev/null new-session -d -x 80 -y 25 \
  "cd $work; KQ_COM1=tcp://127.0.0.1:$sim_port $build/kq 1 -b38400; echo \$? >status.txt; exec sleep 120" ||
  fail "reason: tmux did not start"
kq_poll 120 test -s status.txt || { tmux -L "kq_unplug_$$" kill-server; fail "reason: KQ did not end"; }
screen=$(tmux -L "kq_unplug_$$" capture-pane -p)
tmux -L "kq_unplug_$$" kill-server 2>/dev/null
printf '%s\n' "$screen" | grep -A1 -- "^tcp://127.0.0.1:$sim_port: connection closed" | grep -q "KQ-9 not present." ||
  { printf '%s\n' "$screen"; fail "reason: not on the terminal after the session"; }
[ "$(printf '%s\n' "$screen" | grep -c "^tcp://127.0.0.1:$sim_port: a raw line carries data only: the baud rate (-b)")" = 1 ] ||
  { printf '%s\n' "$screen"; fail "reason: the raw line's speed not told once before the screen"; }
echo "ok: the line's reason shown after the terminal is given back; the raw line's speed told once"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null

# A failure seen on a send (the fifth sendto fails with ECONNRESET, as from
# a server that reset the connection) is told with its reason.
if has_tool strace strace; then
  for prog in kq kq119; do
    conv=--205
    [ $prog = kq119 ] && conv=--1x
    net_sim $conv --rfc2217 0 --log sim.log
    printf 'H\r\nQ\r\n' >reset.txt
    KQ_COM1=rfc2217://127.0.0.1:$sim_port timeout 60 strace -f -o /dev/null -e inject=sendto:error=ECONNRESET:when=5 \
      "$build/$prog" 1 reset.txt </dev/null >out.txt 2>err.txt
    status=$?
    [ "$status" = 1 ] || { cat err.txt; fail "$prog, send reset: status $status"; }
    [ "$(head -1 err.txt)" = "rfc2217://127.0.0.1:$sim_port: Connection reset by peer" ] ||
      { cat -v err.txt; fail "$prog, send reset: the reason is not told first"; }
    echo "ok: $prog: a reset seen on a send is told with its reason"
    kill "$sim_pid"; wait "$sim_pid" 2>/dev/null
  done
fi
