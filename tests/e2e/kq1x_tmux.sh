#!/usr/bin/env bash
# Each of KQ 1.05 and KQ 1.19 in tmux signs on to the simulator, echoes a
# typed command, ends on Ctrl-D with status 0 and leaves the terminal's
# settings as it found them.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
command -v tmux >/dev/null || fail "tmux missing"
kq_sim --1x || exit 1
tmux_sock=kq1x_e2e_$$
screen() { tmux -L "$tmux_sock" capture-pane -p -t kq; }
wait_for() {
  for _ in $(seq 100); do screen | grep -q -- "$1" && return 0; sleep 0.1; done
  screen; fail "no '$1' on the screen"
}
for v in 105 119; do
  rm -f "$work/status" "$work/before" "$work/after"
  tmux -L "$tmux_sock" -f /dev/null new-session -d -s kq -x 80 -y 25 \
    "stty -g >$work/before; KQ_COM1=$link $build/kq$v 1; echo \$? >$work/status; stty -g >$work/after; sleep 60"
  wait_for "Use ^D to exit to system."
  wait_for "KQ-9 Universal Programmer"
  wait_for "^>"
  sleep 1  # keys typed during the sign-on are not read
  tmux -L "$tmux_sock" send-keys -t kq "H" Enter
  wait_for "^>H"
  wait_for "take an upload"
  tmux -L "$tmux_sock" send-keys -t kq C-d
  for _ in $(seq 100); do [ -s "$work/after" ] && break; sleep 0.1; done
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { screen; fail "kq$v status $(cat "$work/status" 2>/dev/null)"; }
  cmp -s "$work/before" "$work/after" || fail "kq$v left the terminal changed"
  tmux -L "$tmux_sock" kill-session -t kq
  echo "ok: kq$v sign-on, echo, Ctrl-D, terminal restored"
done
