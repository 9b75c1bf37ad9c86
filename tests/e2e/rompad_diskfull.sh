#!/usr/bin/env bash
# Saves that meet a full disk, with ROMPAD run as a user runs it. A failed
# save must say "error(s) occurred during save operation", keep ROMPAD
# running with the buffer still modified, leave no incomplete file and put
# the old file back under its name (no .BAK left from the failed save).
#  0. Batch mode (rompad --load ... --save ...) with the kit's fault switch.
#  1. The kit's fault switch (ROMPAD_FAULT): every write finds the disk full,
#     or the first write is short.
#  2. A real 64 KiB tmpfs (mounted in a private mount namespace, where that
#     is allowed): a 20 KiB image edited on it, whose Intel file takes most
#     of it, so there is room for neither a backup nor a second copy.
set -u
src=${2:?source dir}
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
FAILED="error(s) occurred during save operation"

# The message on ROMPAD's own message line (row 21), ROMPAD still running.
msg_shown() { [ "$(screen_text | sed -n 22p | sed 's/ *$//')" = "$1" ] && lacks_text "EXIT="; }

# From the editing screen: change the first byte, F10, Save, accept the form.
edit_and_save() {
  tm send-keys -t main 5 5
  tm send-keys -t main F10
  wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "F10 shows no exit dialog"
  tm send-keys -t main s Enter
  wait_for "Output file name:  $1" || { fail "no save form"; return 1; }
  tm send-keys -t main F9
  poll "$E2E_WAIT" msg_shown "$FAILED" || fail "\"$FAILED\" not shown on the message line"
  wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "the dialog is not back, modified"
  tm send-keys -t main e Enter
  wait_match -E '^EXIT=[0-9]+$' || { fail "rompad did not end"; return 1; }
  [ "$(screen_text | grep -E '^EXIT=' | tail -1)" = "EXIT=0" ] || fail "Exit after the failed save: status not 0"
}

# 0. Batch mode saves the same way: status 1, the old file back, nothing left.
for fault in diskfull:0 shortwrite:0; do
  rm -rf "${work:?}"/*
  cp "$src/examples/sample.hex" "$work/sample.hex"
  (cd "$work" && ROMPAD_FAULT=$fault "$rompad" --load sample.hex --fill 100,1,55 --save sample.hex \
    2>"$work/err" </dev/null)
  st=$?
  [ "$st" = 1 ] || fail "batch, $fault: status $st, not 1"
  grep -q "file not saved" "$work/err" || fail "batch, $fault: no report of the failed write: $(cat "$work/err")"
  cmp -s "$src/examples/sample.hex" "$work/sample.hex" || fail "batch, $fault: the old file is not back"
  [ "$(ls "$work")" = "err
sample.hex" ] || fail "batch, $fault: files left: $(ls "$work" | tr '\n' ' ')"
done

tmux_start tmux-256color 80 25 "$work" || exit 1
before=$(shell_modes)

# 1. The fault switch.
for fault in diskfull:0 shortwrite:0; do
  rm -f "$work"/*
  cp "$src/examples/sample.hex" "$work/sample.hex"
  tm send-keys -t main "clear; ROMPAD_FAULT=$fault $rompad sample.hex; echo EXIT=\$?" Enter
  wait_for "Input file name:  sample.hex" || { fail "$fault: no load form"; continue; }
  tm send-keys -t main F9
  wait_for "F1helpF2toggle radix" || fail "$fault: no editing screen after the load"
  edit_and_save sample.hex
  cmp -s "$src/examples/sample.hex" "$work/sample.hex" || fail "$fault: the old file is not back as it was"
  # (ROMPAD's private folder, TMPDIR being $work here, is not the save's.)
  left=$(ls "$work" | grep -vxE 'rompad-[0-9]+')
  [ "$left" = "sample.hex" ] || fail "$fault: files left: $(echo $left)"
done

# 2. A small file system that is not the current directory's.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  rm -rf "${work:?}"/*
  mkdir "$work/usb"
  srec_cat -generate 0 0x5000 -repeat-string "PROM image " -o "$work/orig.hex" -intel ||
    fail "srec_cat could not make the image"
  tm send-keys -t main "clear; unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs usb && cp orig.hex usb/rom.hex && $rompad usb/rom.hex; echo EXIT=\$?; cmp orig.hex usb/rom.hex && echo same > result; ls -A usb > after'" Enter
  wait_for "Input file name:  usb/rom.hex" || fail "tmpfs: no load form"
  tm send-keys -t main F9
  wait_for "F1helpF2toggle radix" || fail "tmpfs: no editing screen after the load"
  edit_and_save usb/rom.hex
  poll "$E2E_WAIT" test -s "$work/after" || fail "tmpfs: nothing listed"
  [ "$(cat "$work/result" 2>/dev/null)" = same ] || fail "tmpfs: the old file is not back as it was"
  [ "$(cat "$work/after" 2>/dev/null)" = rom.hex ] || fail "tmpfs: files left: $(tr '\n' ' ' < "$work/after")"
else
  lacking "no private tmpfs mount here (CI runs as root and must allow one); the small file system is left to the fault switch"
fi

after=$(shell_modes)
[ -n "$before" ] && [ "$before" = "$after" ] || fail "terminal modes changed: $before -> $after"
e2e_done rompad_diskfull
