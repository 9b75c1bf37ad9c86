#!/usr/bin/env bash
# ROMPAD in tmux as a user types it: F4 finds 'Kelp and walks on to the next
# match, then reports the end; F9 with a store address inside the range
# makes the 8-bit sum of the range FF; F10 on an unmodified buffer opens on
# Exit, and Exit returns to the shell with the terminal as it was.
#   bash commands_search.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/editor_tmux.bash"
ed_setup "$1"
ed_shell

# Status line of the empty buffer, cursor on the status line.
ed_run
want_re '^Begin 0 +End FFFFFFFF'
# Type the data on the ASCII side: 'Kelp at 2 and at 8.
keys Tab
want_cursor 1 63
keys -l 'xxKelpyyKelp'
want 'Cursor C '
# Back to address 0 with F3 (it offers the page's top address, 0).
keys F3
want 'Set address (in hex):  0'
keys Enter
want_gone 'Set address (in hex):'
want 'Cursor 0 '

keys F4
want 'String to search for:'
keys Down
keys -l "'Kelp"
want "String to search for:  'Kelp"
keys F9
want 'Cursor 2 '
# F4 proposes the next address and keeps the string; RETURN walks through.
keys F4
want 'Start search at (hex) address:  3'
keys Enter Enter Enter
want 'Cursor 8 '
keys F4
want 'Start search at (hex) address:  9'
keys Enter Enter Enter
want_row 23 'String not found (stopped at EOF)'
row 22 | grep -q 'Cursor 8 ' || die "cursor moved on a failed search"

# F9: range 0,B by default; store address 5 inside it; force value FF.
keys F9
want 'Checksum range - give as NUM,NUM:  0,B'
keys Down Down BSpace BSpace BSpace BSpace
want 'Buffer address to store checksum at (not required):  '
want_gone 'checksum at (not required):  none'
keys -l 5
keys F9
want_gone 'Checksum range - give as NUM,NUM:'
want_row 1 '       0: '
line=$(row 1)
sum=0
for k in 0 1 2 3 4 5 6 7 8 9 10 11; do
  col=$((10 + 3 * k + k / 4))
  sum=$(( (sum + 16#${line:$col:2}) % 256 ))
done
[ "$sum" -eq 255 ] || die "sum of 0..B is $sum, not 255: $line"

# Leave through the exit dialog, which proposes Save for the changed buffer.
keys F10
want 'Buffer is modified (Exit, Save, Return-to-editing)'
keys e Enter
ed_ended 0

# An unmodified buffer: F10 opens the dialog on Exit (the cursor rests on
# the selected button), and RETURN takes it back to the shell.
ed_run
want_re '^Begin 0 +End FFFFFFFF'
keys F10
want 'Buffer is unmodified (Exit, Save, Return-to-editing)'
want_cursor 1 24
keys Enter
ed_ended 0
[ -e "$work/rom-pad.CKP" ] && die "rom-pad.CKP left behind"
echo "ok"
