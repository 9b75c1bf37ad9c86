#!/usr/bin/env bash
# build/kq 1 in tmux shows the simulator's sign-on and prompt, echoes typed
# commands and ends with status 0 on the quit command.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
command -v tmux >/dev/null || fail "tmux missing"
kq_sim || exit 1
tmux_sock=kq_e2e_$$
screen() { tmux -L "$tmux_sock" capture-pane -p -t kq; }
wait_for() {
  for _ in $(seq 100); do screen | grep -q -- "$1" && return 0; sleep 0.1; done
  screen; fail "no '$1' on the screen"
}
tmux -L "$tmux_sock" -f /dev/null new-session -d -s kq -x 80 -y 25 \
  "KQ_COM1=$link $build/kq 1 -b9600; echo \$? >$work/status; sleep 60"
wait_for "KQ-9"
wait_for "^>"
tmux -L "$tmux_sock" send-keys -t kq "H" Enter
wait_for "^>H"
wait_for "RH \[from"
tmux -L "$tmux_sock" send-keys -t kq "Q" Enter
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { screen; fail "status $(cat "$work/status" 2>/dev/null)"; }
echo "ok: sign-on, prompt, echo, quit"
