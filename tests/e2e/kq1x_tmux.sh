#!/usr/bin/env bash
# Each of KQ 1.05 and KQ 1.19 in tmux signs on to the simulator, echoes a
# typed command, receives a short download answered at the keyboard, ends on
# Ctrl-D with status 0 and leaves the terminal's settings as it found them.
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
  rm -f "$work/status" "$work/before" "$work/after" "$work/OUT.BIN"
  tmux -L "$tmux_sock" -f /dev/null new-session -d -s kq -x 80 -y 25 \
    "cd $work; stty -g >$work/before; KQ_COM1=$link $build/kq$v 1; echo \$? >$work/status; stty -g >$work/after; sleep 60"
  wait_for "Use ^D to exit to system."
  wait_for "KQ-9 Universal Programmer"
  wait_for "^>"
  sleep 1  # keys typed during the sign-on are not read
  tmux -L "$tmux_sock" send-keys -t kq "H" Enter
  wait_for "^>H"
  wait_for "take an upload"
  # The erased memory's first 16 bytes, in binary, into out.bin (typed
  # names are upper-cased: the file is OUT.BIN).
  tmux -L "$tmux_sock" send-keys -t kq "RH 0,F" Enter
  wait_for "Binary file or Hex file \\[H\\]:"
  tmux -L "$tmux_sock" send-keys -t kq "b" Enter
  wait_for "Binary file to write:"
  tmux -L "$tmux_sock" send-keys -t kq "out.bin" Enter
  wait_for "write:  OUT.BIN"
  for _ in $(seq 50); do [ "$(wc -c <"$work/OUT.BIN" 2>/dev/null)" = 16 ] && break; sleep 0.1; done
  [ "$(od -An -tx1 "$work/OUT.BIN" | tr -d ' \n')" = "$(printf 'ff%.0s' $(seq 16))" ] ||
    { screen; fail "kq$v: OUT.BIN is not 16 bytes of FF"; }
  tmux -L "$tmux_sock" send-keys -t kq C-d
  for _ in $(seq 100); do [ -s "$work/after" ] && break; sleep 0.1; done
  [ "$(cat "$work/status" 2>/dev/null)" = 0 ] || { screen; fail "kq$v status $(cat "$work/status" 2>/dev/null)"; }
  cmp -s "$work/before" "$work/after" || fail "kq$v left the terminal changed"
  tmux -L "$tmux_sock" kill-session -t kq
  echo "ok: kq$v sign-on, echo, a download answered at the keyboard, Ctrl-D, terminal restored"
done
