#!/usr/bin/env bash
# ROMPAD's loads and saves as a user meets them, in tmux:
#   bash transfer_tmux.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/editor_tmux.bash"
ed_setup "$1"
src=$(cd "$2" && pwd)
cp "$src/examples/sample.hex" "$work/sample.hex"
ed_shell

# The exit dialog's caption row and the column of its Exit button: the
# cursor rests on the selected button.
DIALOG_ROW=1
EXIT_COL=24

# 1. The sample opens on its first data byte, named on the status line, unmodified.
ed_run sample.hex
want "Input file name:  sample.hex"
keys F9
want "File:  sample.hex"
want_row 1 "     100: F3 31 00 FF"
want_row 22 "Begin 100 "
keys F10
want "Buffer is unmodified (Exit, Save, Return-to-editing)"
want_cursor $DIALOG_ROW $EXIT_COL
# 2. Change a byte, save under a new name as Intel: "file saved.      ",
#    and the dialog comes back offering Exit.
keys Escape
want_gone "Buffer is unmodified"
keys 4 1
want_row 1 "     100: 41 31 00 FF"
keys F10
want "Buffer is modified (Exit, Save, Return-to-editing)"
keys Enter
want "Output file name:  sample.hex"
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
want_gone "Output file name:  s"
keys -l "new.hex"
want "Output file name:  new.hex"
want "Write non-significant FF data to file (Yes, No)"   # Intel stays chosen
keys F9
want "Buffer is unmodified (Exit, Save, Return-to-editing)"
want_row 23 "file saved."   # (tmux drops the trailing blanks)
want_cursor $DIALOG_ROW $EXIT_COL
keys Enter
ed_ended 0
head -1 "$work/new.hex" | grep -q "^:1001000041" || die "new.hex does not hold the change"
cmp -s "$work/sample.hex" "$src/examples/sample.hex" || die "sample.hex was touched"

# 3. Saving over an existing ROM.HEX keeps the old one as ROM.BAK and says so.
printf ':0100000042BD\r\n:00000001FF\r\n' > "$work/ROM.HEX"
cp "$work/ROM.HEX" "$work/old.hex"
ed_run ROM.HEX
want "Input file name:  ROM.HEX"
keys F9
want "File:  ROM.HEX"
want_row 1 "       0: 42 FF"
keys 5 5
want_row 1 "       0: 55 FF"
keys F10
want "Buffer is modified"
keys Enter
want "Output file name:  ROM.HEX"
keys F9
want "Buffer is unmodified (Exit, Save, Return-to-editing)"
want_row 21 "File 'ROM.HEX' renamed to 'ROM.BAK'"
want_row 23 "file saved."
keys Enter
ed_ended 0
cmp -s "$work/ROM.BAK" "$work/old.hex" || die "ROM.BAK is not the old ROM.HEX"
head -1 "$work/ROM.HEX" | grep -q "^:0100000055AA" || die "ROM.HEX is not the new data"

# 4. A bad checksum: the warning, then the prompt; a key returns to the data.
printf ':03000000616263D8\r\n:00000001FF\r\n' > "$work/bad.hex"
ed_run bad.hex
want "Input file name:  bad.hex"
keys F9
want "tran2bin:  warning, bad INTEL checksum -"
want ":03000000616263D8"
want "Errors occurred while loading, press any key to continue"
keys x
want "File:  bad.hex"
want_row 1 "       0: 61 62 63"
keys F10
want "Buffer is unmodified"
keys Enter
ed_ended 0

# 5. A key pressed during a long load stops it: "Load aborted!".
if has_tool srec_cat srecord; then
  srec_cat -generate 0 0x1000000 -random -o "$work/big.s37" -motorola -address-length=4
  ed_run big.s37
  want "Input file name:  big.s37"
  # The key is typed with F9, so it is waiting when the reading starts.
  keys F9 x
  want "Load aborted!"
  keys F10
  want "Buffer is"
  keys E Enter
  ed_ended 0
fi
echo "transfer e2e: all passed"
