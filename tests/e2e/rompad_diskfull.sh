#!/usr/bin/env bash
# A disk that fills up while ROMPAD saves: the sample is loaded, then saved
# with the kit's fault switch armed from outside (ROMPAD_FAULT=diskfull:0,
# every write finds the disk full). ROMPAD must show "hexflush:  disk full,
# exiting!", end with status 1, leave the message for the shell, give the
# terminal back as it was, and keep the old file as its .BAK.
set -u
src=${2:?source dir}
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
cp "$src/examples/sample.hex" "$work/sample.hex"

MSG="hexflush:  disk full, exiting!"
# The message on ROMPAD's own message line (row 21), ROMPAD still running.
msg_shown() { [ "$(screen_text | sed -n 22p)" = "$MSG" ] && lacks_text "EXIT="; }

tmux_start tmux-256color 80 25 "$work" || exit 1
before=$(shell_modes)
tm send-keys -t main "clear; ROMPAD_FAULT=diskfull:0 $rompad sample.hex; echo EXIT=\$?" Enter
wait_for "Input file name:  sample.hex" || { fail "no load form"; e2e_done rompad_diskfull; }
tm send-keys -t main F9
wait_for "File:  sample.hex" || fail "sample not loaded"
wait_for "F1helpF2toggle radix" || fail "no editing screen after the load"
tm send-keys -t main F10
wait_for "(Exit, Save, Return-to-editing)" || fail "F10 shows no exit dialog"
tm send-keys -t main s Enter
wait_for "Output file name:  sample.hex" || { fail "no save form"; e2e_done rompad_diskfull; }
tm send-keys -t main F9
poll "$E2E_WAIT" msg_shown || fail "\"$MSG\" not shown on the message line"
wait_match -E '^EXIT=[0-9]+$' || { fail "rompad did not end"; e2e_done rompad_diskfull; }
[ "$(screen_text | grep -E '^EXIT=' | tail -1)" = "EXIT=1" ] || fail "exit status not 1"
[ "$(screen_text | grep -B1 -E '^EXIT=1$' | head -1)" = "$MSG" ] ||
  fail "the message is not left for the shell"
cmp -s "$src/examples/sample.hex" "$work/sample.BAK" || fail "the old file is not kept as sample.BAK"
after=$(shell_modes)
[ -n "$before" ] && [ "$before" = "$after" ] || fail "terminal modes changed: $before -> $after"
e2e_done rompad_diskfull
