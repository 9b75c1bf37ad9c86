#!/usr/bin/env bash
# A 16-bit image split for two PROMs and merged back, in tmux as a user does
# it: save the even and the odd bytes (positions 1/2 and 2/2), which match
# srec_cat's -split; then load the even part with 1/2, the odd part with 2/2
# over it (the discard question answered No), and save the whole image.
#   bash transfer_split.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/editor_tmux.bash"
ed_setup "$1"
need_tool srec_cat srecord
# 32 KiB of random bytes. The first two are 0, so that the image and both of
# its parts begin with a byte that makes the load form choose binary (a
# random first byte would pass for a hex file one time in eleven).
srec_cat -generate 0 2 -constant 0 -generate 2 0x8000 -random -o "$work/img.bin" -binary
ed_shell

# Replaces the text of the current form field (old text given) by a new one.
retype() {
  for _ in $(seq ${#1}); do keys BSpace; done
  want_gone "$2$1"
  keys -l "$3"
  want "$2$3"
}
# From the exit dialog: Save, then the save form with the file name, the
# positions button (Right presses from All) and F9; back at the dialog.
save_as() {
  keys s Enter
  want "Output file name:  $1"
  retype "$1" "Output file name:  " "$2"
  keys Down
  want "Output type (RAM, binary, Intel, Motorola, Tek, Straight)"
  keys Down Down Down
  for _ in $(seq "$3"); do keys Right; done
  keys F9
  want_row 23 "file saved."
  want "Buffer is unmodified (Exit, Save, Return-to-editing)"
}
# In the load form: the file name and the positions button.
load_as() {
  want "Input file name:  $1"
  [ "$1" = "$2" ] || retype "$1" "Input file name:  " "$2"
  keys Down Down Down Down
  for _ in $(seq "$3"); do keys Right; done
  keys F9
  want_gone "Input file name:"
}

# 1. The two halves.
ed_run img.bin
load_as img.bin img.bin 0
want_row 22 "Begin 0         End 7FFF"
keys F10
want "Buffer is unmodified (Exit, Save, Return-to-editing)"
save_as img.bin even.bin 1
save_as even.bin odd.bin 2
keys Enter
ed_ended 0
srec_cat "$work/img.bin" -binary -split 2 0 -o "$work/want_even.bin" -binary
srec_cat "$work/img.bin" -binary -split 2 1 -o "$work/want_odd.bin" -binary
cmp "$work/even.bin" "$work/want_even.bin" || die "even part differs from srec_cat's"
cmp "$work/odd.bin" "$work/want_odd.bin" || die "odd part differs from srec_cat's"

# 2. Merged back.
ed_run even.bin
load_as even.bin even.bin 1
want_row 22 "Begin 0         End 7FFF"
keys F5
want "Discard current buffer before loading?  (Abort, Yes, No)"
keys Enter   # No is proposed
load_as even.bin odd.bin 2
want "File:  odd.bin"
keys F10
want "Buffer is modified (Exit, Save, Return-to-editing)"
save_as odd.bin merged.bin 0
keys Enter
ed_ended 0
cmp "$work/merged.bin" "$work/img.bin" || die "the merged image differs from the original"
echo "transfer split e2e: all passed"
