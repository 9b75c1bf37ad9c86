#!/usr/bin/env bash
# ROMPAD's undo and redo keys in tmux, under xterm's and screen's terminfo:
# Alt-U, Alt-R and Alt-Backspace, and the same as Esc + letter; undo back
# to the file as loaded leaves the buffer unmodified; undo of a discarding
# load brings the old buffer and its name back; "Nothing to undo.".
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
printf 'wxyz%.0s' $(seq 64) >"$work/ROM.BIN"
printf 'pqrs%.0s' $(seq 8) >"$work/B.BIN"

row1() { screen_text | sed -n 2p; }
# The exit dialog says whether the buffer is modified; ESC goes back.
modified_is() {
  tm send-keys -t main F10
  wait_for "Buffer is $1modified (Exit, Save, Return-to-editing)" || fail "$term: not ${1}modified ($2)"
  tm send-keys -t main Escape
  wait_gone "(Exit, Save, Return-to-editing)" || fail "$term: dialog stays"
}

for term in xterm-256color screen-256color; do
  tmux_start "$term" 80 25 "$work" || { fail "$term: no tmux"; continue; }
  tm send-keys -t main "clear; $rompad ROM.BIN; echo EXIT=\$?" Enter
  wait_for "Input file name:  ROM.BIN" || { fail "$term: no load form"; continue; }
  tm send-keys -t main F9
  # (The status line names the file while the form is still open.) A key
  # that comes while the load reads breaks it off: typing waits for it all.
  wait_gone "Input file name:" || { fail "$term: not loaded"; continue; }
  wait_for "End FF " || { fail "$term: ROM.BIN not loaded whole"; continue; }

  tm send-keys -t main 4 1 4 2
  wait_for "       0: 41 42 79 7A" || fail "$term: typing"
  tm send-keys -t main M-u
  wait_for "       0: 77 78 79 7A" || fail "$term: Alt-U did not undo the typed run"
  wait_for "Cursor 0 " || fail "$term: undo did not put the cursor on the change"
  modified_is un "after Alt-U"
  tm send-keys -t main M-r
  wait_for "       0: 41 42 79 7A" || fail "$term: Alt-R did not redo"
  modified_is "" "after Alt-R"
  tm send-keys -t main Escape u
  wait_for "       0: 77 78 79 7A" || fail "$term: Esc u did not undo"
  tm send-keys -t main Escape r
  wait_for "       0: 41 42 79 7A" || fail "$term: Esc r did not redo"
  tm send-keys -t main M-BSpace
  wait_for "       0: 77 78 79 7A" || fail "$term: Alt-Backspace did not undo"
  tm send-keys -t main M-u
  wait_for "Nothing to undo." || fail "$term: no \"Nothing to undo.\""

  # A discarding load of B.BIN, undone: ROM.BIN's bytes and name again.
  tm send-keys -t main 4 3 F5
  wait_for "Discard current buffer before loading?" || fail "$term: no discard question"
  tm send-keys -t main y Enter
  # The discard forgets the name: the field comes empty; leaving it guesses the type.
  wait_for "Input file name:  " || fail "$term: no load form after Yes"
  tm send-keys -t main B . B I N Down F9
  wait_gone "Input file name:" && wait_for "File:  B.BIN" || fail "$term: B.BIN not loaded"
  wait_for "       0: 70 71 72 73" || fail "$term: B.BIN's bytes not shown"
  modified_is un "after the plain load"
  tm send-keys -t main M-u
  wait_for "File:  ROM.BIN" || fail "$term: undo of the load did not bring the name back"
  wait_for "       0: 43 78 79 7A" || fail "$term: undo of the load did not bring the bytes back"
  modified_is "" "the old buffer with its edit"
  tm send-keys -t main M-r
  wait_for "File:  B.BIN" || fail "$term: redo of the load"

  tm send-keys -t main F10
  wait_for "(Exit, Save, Return-to-editing)" || fail "$term: no exit dialog"
  tm send-keys -t main e Enter
  wait_for "EXIT=0" || fail "$term: Exit did not end with 0"
  compgen -G "$TMPDIR/rompad-*/*.rec" >/dev/null && fail "$term: a recovery record left after Exit"
done
e2e_done rompad_undo
