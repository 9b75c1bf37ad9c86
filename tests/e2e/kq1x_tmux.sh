#!/usr/bin/env bash
# KQ 1.05 and KQ 1.19 in tmux against the simulator, as a user runs them:
# each signs on, echoes a typed command, sends a file with P and takes it
# back with RH, answering at the keyboard at a user's pace, and ends on
# Ctrl-D with status 0; the exit key ends a
# session at once, SIGTERM and SIGHUP from outside end it, and a programmer
# that never answers gives "Cannot access programmer" and status 1. After
# every way out the terminal's settings are as they were.
# Every wait polls the screen for up to a minute, so a slow machine or the
# sanitizer build only makes the test slower.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
command -v tmux >/dev/null || fail "tmux missing"
kq_sim --1x || exit 1
mute=$work/mute
"$build/kq9sim" --1x --silent "$mute" >"$work/mute.out" 2>&1 &
mute_pid=$!
trap 'kill $mute_pid 2>/dev/null; wait $mute_pid 2>/dev/null; kq_cleanup' EXIT
for _ in $(seq 600); do [ -e "$mute" ] && break; sleep 0.05; done

tmux_sock=
tmux_count=0
tm() { tmux -L "$tmux_sock" "$@"; }
screen() { tm capture-pane -p -t kq 2>/dev/null; }
POLLS=600  # x 0.1 s
wait_for() {
  for _ in $(seq $POLLS); do screen | grep -q -- "$1" && return 0; sleep 0.1; done
  screen; fail "$what: no '$1' on the screen"
}
# Waits for the program's shell line to write its status and the terminal
# settings after it, then checks both.
wait_end() {
  for _ in $(seq $POLLS); do [ -s "$work/after" ] && break; sleep 0.1; done
  local got
  got=$(cat "$work/status" 2>/dev/null)
  [ "$got" = "$1" ] || { screen; fail "$what: status '$got', not $1"; }
  cmp -s "$work/before" "$work/after" || fail "$what: the terminal was left changed"
  tm kill-server 2>/dev/null
}
# Starts kq$1 on the link $2 in a fresh 80 x 25 session; its process id
# goes to $work/pid. A tmux server starting while another one does can end
# at once; then it is started again. Each start has a server on a socket of
# its own: a new session on the socket of the one just killed can reach the
# old server as it exits and go down with it. The command runs under
# /bin/sh whatever the login shell is.
start() {
  rm -f "$work/status" "$work/before" "$work/after" "$work/pid"
  local cmd="cd $work; stty -g >before; KQ_COM1=$2 sh -c 'echo \$\$ >pid; exec $build/kq$1 1';"
  cmd+=" echo \$? >status; stty -g >after; sleep 600"
  for _ in 1 2 3 4 5; do
    tmux_count=$((tmux_count + 1))
    tmux_sock=kq1x_e2e_$$_$tmux_count
    SHELL=/bin/sh tm -f /dev/null new-session -d -s kq -x 80 -y 25 "$cmd" 2>/dev/null &&
      sleep 0.2 && tm has-session -t kq 2>/dev/null && break
    tm kill-server 2>/dev/null
    sleep 0.5
  done
  wait_for "Use ^D to exit to system."
}
# Keys typed while the program signs on are not read: type the line until
# the KQ-9 echoes it.
type_line() {
  for _ in $(seq 30); do
    tm send-keys -t kq "$1" Enter
    for _ in $(seq 20); do screen | grep -q -- "^>$1" && return 0; sleep 0.1; done
  done
  screen; fail "$what: '$1' never echoed"
}

head -c 600 /dev/urandom >"$work/up.bin"
for v in 105 119; do
  what="kq$v session"
  rm -f "$work/OUT.BIN"
  start $v "$link"
  wait_for "KQ-9 Universal Programmer"
  type_line H
  wait_for "take an upload"
  # 600 bytes up with P and back with RH, every answer typed at the keyboard
  # at a user's pace: the download, far longer than the 127-byte ring, waits
  # on the PC's RTS while the questions are answered (typed names are
  # upper-cased: the file is OUT.BIN).
  type_line E
  wait_for "Erased"
  tm send-keys -t kq "P" Enter
  wait_for "Binary file or Hex file \\[H\\]:"
  tm send-keys -t kq "b" Enter
  wait_for "Binary file to read:"
  tm send-keys -t kq "up.bin" Enter
  wait_for "read:  UP.BIN"
  wait_for "^>$"
  tm send-keys -t kq "RH 0,257" Enter
  wait_for "Binary file or Hex file \\[B\\]:"
  sleep 1
  tm send-keys -t kq "b" Enter
  wait_for "Binary file to write \\[UP.BIN\\]:"
  sleep 1
  tm send-keys -t kq "out.bin" Enter
  wait_for "write \\[UP.BIN\\]:  OUT.BIN"
  for _ in $(seq $POLLS); do [ "$(wc -c <"$work/OUT.BIN" 2>/dev/null)" = 600 ] && break; sleep 0.1; done
  wait_for "^>$"
  cmp "$work/up.bin" "$work/OUT.BIN" || { screen; fail "$what: OUT.BIN differs from up.bin"; }
  ! screen | grep -q "Buffer overflow" || { screen; fail "$what: the ring overflowed"; }
  tm send-keys -t kq C-d
  wait_end 0
  echo "ok: $what: sign-on, echo, 600 bytes up and back answered at the keyboard, Ctrl-D, terminal restored"

  what="kq$v exit key"
  start $v "$link"
  type_line E
  wait_for "Erased"
  # Ctrl-@ then 8: the extended key whose code is 56.
  tm send-keys -t kq C-@ 8
  wait_end 0
  echo "ok: $what ends the program at once, terminal restored"

  for sig in TERM HUP; do
    what="kq$v SIG$sig"
    start $v "$link"
    type_line E
    kill -$sig "$(cat "$work/pid")"
    wait_end $((128 + $(kill -l $sig)))
    echo "ok: $what ends the program, terminal restored"
  done

  what="kq$v no programmer"
  start $v "$mute"
  wait_for "Cannot access programmer"
  tm send-keys -t kq C-d
  wait_end 1
  echo "ok: $what: the message, Ctrl-D ends with status 1, terminal restored"
done
