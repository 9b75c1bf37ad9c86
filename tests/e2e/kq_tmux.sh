#!/usr/bin/env bash
# build/kq 1 in tmux, as a user would, against the simulator: the sign-on and
# the prompt, typed commands echoed, KQ's own keys (Shift-F9, Shift-F10,
# Ctrl-S, Ctrl-P with KQ_LPT1 set), an upload and a download answered at the
# keyboard, and the terminal's modes as they were however KQ ends: the quit
# command (status 0), Ctrl-\ for Ctrl-Break (1), SIGTERM and SIGHUP from
# outside (killed by the signal), the KQ-9 gone (1).
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
command -v tmux >/dev/null || fail "tmux missing"
kq_sim || exit 1
tmux_sock=
tmux_count=0
T() { tmux -L "$tmux_sock" "$@"; }
screen() { T capture-pane -p -t kq; }
on_screen() { screen | grep -q -- "$1"; }
wait_for() { kq_poll 60 on_screen "$1" || { screen; fail "no '$1' on the screen"; }; }
keys() { T send-keys -t kq "$@"; }

# start NAME: KQ in a fresh tmux session whose shell notes the terminal's
# modes before and after KQ, and KQ's exit status. Each session has a tmux
# server on a socket of its own: a new session on the socket of one just
# killed can reach the old server as it exits and go down with it. A server
# that dies as it starts (several starting at once) is started again.
# The command runs under /bin/sh whatever the login shell is.
start() {
  local try
  for try in 1 2 3 4 5; do
    rm -f "$work/$1".*
    tmux_count=$((tmux_count + 1))
    tmux_sock=kq_e2e_$$_$tmux_count
    SHELL=/bin/sh T -f /dev/null new-session -d -s kq -x 80 -y 25 \
      "cd $work; stty -g >$1.before; KQ_LPT1=$work/lpt.txt KQ_COM1=$link $build/kq 1 -b9600; echo \$? >$1.status; stty -g >$1.after; sleep 600" 2>/dev/null &&
      kq_poll 10 test -s "$work/$1.before" && T has-session -t kq 2>/dev/null && break
    T kill-server 2>/dev/null
    sleep "0.$try"
  done
  wait_for "KQ-9"
  wait_for "^>"
}
# finish NAME STATUS: KQ ended with STATUS and left the modes as they were.
finish() {
  kq_poll 60 test -s "$work/$1.after" || { screen; fail "$1: KQ did not end"; }
  [ "$(cat "$work/$1.status")" = "$2" ] || { screen; fail "$1: status $(cat "$work/$1.status"), not $2"; }
  cmp -s "$work/$1.before" "$work/$1.after" || fail "$1: terminal modes not restored"
  T kill-server
}
# KQ's process: the one child of the pane's shell.
kq_pid() {
  local sh
  sh=$(T list-panes -t kq -F '#{pane_pid}')
  cat /proc/"$sh"/task/*/children | tr ' ' '\n' | grep -m1 .
}

start session
keys "H" Enter
wait_for "^>H"
wait_for "this help"
# The prompt after the help: a key handled before it arrives would show its
# code ahead of it.
wait_for "^>$"

# Shift-F9 shows the code of the next key; the code stays on the screen
# when the kit draws it all again (after a resize). The session then waits
# for one more key, which is sent as usual; Shift-F10, Ctrl-S and its x are
# handled while it waits, and C is that key.
keys S-F9
keys a
wait_for "^>code=97$"
keys S-F10
wait_for "^>code=97 flags=.* MSR=.* LSR=.* put=.* get="
T resize-window -t kq -x 90 -y 26 2>/dev/null
sleep 0.5
wait_for "^>code=97 flags="

# Ctrl-S pauses; the key that ends the pause is not sent (an x would make
# "xC" an unknown command).
keys C-s
wait_for "\*Pause\*"
keys x
kq_poll 60 eval '! on_screen "Pause"' || { screen; fail "*Pause* not blanked"; }
keys "C" Enter
wait_for "^Checksum"
on_screen "Unknown command" && { screen; fail "the key that ended the pause was sent"; }

# Ctrl-P copies what is shown to the printer file until the next Ctrl-P.
keys C-p
keys "D 0,F" Enter
wait_for "^000000  "
keys C-p
keys "E" Enter
wait_for "^>E"
sleep 1
grep -q "^D 0,F" "$work/lpt.txt" || fail "the echoed command is not in the printer file"
grep -q "^000000  " "$work/lpt.txt" || fail "the memory line is not in the printer file"
grep -q "^E" "$work/lpt.txt" && fail "printed after the echo was switched off"

# An upload and a download, the answers typed at the prompts; the second
# transfer takes the remembered type with Enter.
head -c 40 /dev/urandom >"$work/up.bin"
keys "P" Enter
wait_for "Binary file or Hex file \[H\]:"
keys "b" Enter
wait_for "Binary file to read:"
keys "up.bin" Enter
wait_for "40 bytes loaded"
keys "RH 0,27" Enter
wait_for "Binary file or Hex file \[b\]:"
keys Enter
wait_for "Binary file to write \[up.bin\]:"
keys "back.bin" Enter
kq_poll 60 cmp -s "$work/up.bin" "$work/back.bin" || fail "download differs from upload"
keys "Q" Enter
finish session 0

start break
keys 'C-\'
finish break 1

start term
kill -TERM "$(kq_pid)"
finish term 143

start hup
kill -HUP "$(kq_pid)"
finish hup 129

# The KQ-9 goes away (the simulator ends): KQ ends with status 1, and the
# reason stays readable in the shell.
start gone
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null
sim_pid=
kq_poll 60 test -s "$work/gone.after" || { screen; fail "KQ did not end without its KQ-9"; }
wait_for "^KQ-9 not present."
finish gone 1

echo "ok: sign-on, echo, KQ's keys, transfers at the keyboard, terminal restored on every end"
