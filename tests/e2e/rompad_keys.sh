#!/usr/bin/env bash
# ROMPAD in tmux at 80 x 25, as a user would start it: the empty buffer's
# screen, typing on both sides, the page keys, F2, Ctrl-L, the help window,
# and F10 Exit back to the shell with the terminal modes as they were.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog

for term in tmux-256color xterm-256color; do
  tmux_start "$term" 80 25 "$work" || { fail "$term: no tmux"; continue; }
  before=$(shell_modes)

  tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
  if ! wait_for "Begin 0         End FFFFFFFF  Cursor 0         File:"; then
    fail "$term: no status line"
    continue
  fi
  rows=$(screen_text | grep -cE '^ *[0-9A-F]+: (FF ){3}FF  (FF ){3}FF  (FF ){3}FF  (FF ){3}FF   \.{16}$')
  [ "$rows" = 20 ] || fail "$term: $rows data rows of FF, want 20"
  screen_text | sed -n 2p | grep -qE '^       0: FF' || fail "$term: first row not at address 0"
  screen_text | sed -n 21p | grep -qE '^     130: FF' || fail "$term: last row not at 130"
  screen_text | grep -qF "F1helpF2toggle radixF3set addrF4searchF5loadF6fillF7insertF8deleteF9chksumF0quit" ||
    fail "$term: no function-key line"

  tm send-keys -t main 4 1
  wait_for "Cursor 1 " || fail "$term: cursor did not move on after 4 1"
  screen_text | sed -n 2p | grep -qE '^       0: 41 FF FF FF  .*   A\.{15}$' ||
    fail "$term: 41 and A not on the first row"

  # The ASCII side, then the page keys, the radix and a redraw.
  tm send-keys -t main Tab B Tab
  wait_for "Cursor 2 " || fail "$term: Tab B did not type on the ASCII side"
  screen_text | sed -n 2p | grep -qE '^       0: 41 42 FF FF  .*   AB\.{14}$' || fail "$term: B not stored"
  tm send-keys -t main NPage
  wait_for "     100: FF" || fail "$term: PgDn did not show 100"
  tm send-keys -t main PPage
  wait_for "       0: 41 42" || fail "$term: PgUp did not come back to 0"
  tm send-keys -t main NPage NPage C-Home
  wait_for "Cursor 0 " || fail "$term: Ctrl-Home did not go to the first data"
  tm send-keys -t main C-End
  wait_for "Cursor 1 " || fail "$term: Ctrl-End did not go to the last byte"
  # The arrows, Home and End, each checked on the status line.
  for step in "Down 11" "Right 12" "Up 2" "Left 1" "End 130" "Home 0" "Right 1"; do
    set -- $step
    tm send-keys -t main "$1"
    wait_for "Cursor $2 " || fail "$term: $1 did not put the cursor at $2"
  done
  tm send-keys -t main F2
  wait_for "      16: FF" || fail "$term: F2 did not show decimal addresses"
  tm send-keys -t main F2
  wait_for "      10: FF" || fail "$term: F2 did not switch back"
  tm send-keys -t main C-l
  wait_for "F1helpF2toggle radix" || fail "$term: Ctrl-L lost the function-key line"
  screen_text | sed -n 2p | grep -qE '^       0: 41 42' || fail "$term: Ctrl-L lost the data"

  tm send-keys -t main F1
  wait_for "General ROMPAD Key Usage" || fail "$term: F1 shows no help"
  wait_for "[Press ANY key to continue]" || fail "$term: help does not wait for a key"
  tm send-keys -t main x
  wait_gone "General ROMPAD Key Usage" || fail "$term: help stays after a key"

  tm send-keys -t main F10
  wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "$term: F10 shows no exit dialog"
  tm send-keys -t main e Enter
  wait_for "EXIT=0" || { fail "$term: Exit did not end rompad with status 0"; continue; }
  after=$(shell_modes)
  [ -n "$before" ] && [ "$before" = "$after" ] || fail "$term: terminal modes changed: $before -> $after"
  [ -e "$work/rom-pad.CKP" ] && fail "$term: rom-pad.CKP left behind"
done

# An unmodified buffer: Ctrl-C opens the dialog on Exit, RETURN takes it.
tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
if wait_for "File:"; then
  tm send-keys -t main C-c
  wait_for "Buffer is unmodified (Exit, Save, Return-to-editing)" || fail "Ctrl-C shows no exit dialog"
  tm send-keys -t main Enter
  wait_for "EXIT=0" || fail "RETURN on Exit did not end rompad with status 0"
  after=$(shell_modes)
  [ -n "$before" ] && [ "$before" = "$after" ] || fail "terminal modes changed: $before -> $after"
else
  fail "rompad did not start a second time"
fi

e2e_done rompad_keys
