#!/usr/bin/env bash
# ROMPAD's spill as a user meets it, in tmux at 80 x 25, on a 2 MiB binary
# image loaded under ROMPAD_MEMORY=1M (it spills twice on the way):
#  * a short write in the second spill (ROMPAD_FAULT=shortwrite:1:1, and
#    shortwrite:1 for all that follow), or a failed read of the first
#    checkpoint while the second copies it (ROMPAD_FAULT=read:5:1): the
#    spill is given up, the load stops where it got to with a message and
#    ROMPAD goes on; rom-pad.CKP is the first spill whole, no spill file is
#    left; what the buffer holds is the file's beginning, every byte right
#    (saved to another file); Exit ends with status 0 and deletes the
#    checkpoint;
#  * a symbolic link planted as rom-pad.TMP: not followed (its target keeps
#    every byte, the link stays), the spill takes a name of its own;
#  * no fault: the image saved from the exit dialog equals the file loaded.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog

# 2 MiB that the load form takes for binary (first byte 0), no two 4 KiB
# pieces alike.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(((i * 7) ^ (i >> 12)) & 0xFF for i in range(2 << 20)))
' > "$work/image.bin"

# run.sh [ENV=VALUE...] FILE: ROMPAD on FILE, its standard error in $work/err,
# its status in $work/st.
cat > "$work/run.sh" <<SH
rm -f "$work/st" "$work/done"
env "\$@" "$rompad" "\$FILE" 2> "$work/err"
echo \$? > "$work/st"
touch "$work/done"
SH
ended() { [ -e "$work/done" ]; }
start() {
  tmux_start tmux-256color 80 25 "$work" || return 1
  tm send-keys -t main "clear; FILE=$1 sh $work/run.sh ROMPAD_MEMORY=1M ${2:-}" Enter
  wait_for "Input file name:  $1" || return 1
  tm send-keys -t main F9
}

# From the editing screen after the load: F10, Save over the file, Exit.
save_and_exit() {
  wait_for "File:  rom.bin" 60 || { fail "$1: no editing screen after the load"; return 1; }
  tm send-keys -t main F10
  wait_for "Buffer is unmodified (Exit, Save, Return-to-editing)" || { fail "$1: no exit dialog"; return 1; }
  tm send-keys -t main s Enter
  wait_for "Output file name:  rom.bin" || { fail "$1: no save form"; return 1; }
  tm send-keys -t main F9
  wait_for "file saved." 60 || fail "$1: not saved"
  tm send-keys -t main Enter
  poll "$E2E_WAIT" ended || { fail "$1: rompad did not end"; return 1; }
  [ "$(cat "$work/st" 2>/dev/null)" = 0 ] || fail "$1: status $(cat "$work/st" 2>/dev/null), not 0"
  cmp -s "$work/rom.bin" "$work/image.bin" || fail "$1: the saved file is not the image"
  [ "$(ls "$work" | grep '^rom-pad')" = "" ] || fail "$1: files left: $(ls "$work" | grep '^rom-pad' | tr '\n' ' ')"
}

# A short write, or a failed read, while the second spill copies the first:
# the load stops, ROMPAD goes on.
for fault in shortwrite:1:1 shortwrite:1 read:5:1; do
  cp "$work/image.bin" "$work/rom.bin"
  rm -f "$work"/rom-pad* "$work/part.bin"
  if ! start rom.bin ROMPAD_FAULT=$fault; then
    fail "$fault: no load form"
    continue
  fi
  wait_for "tran2bin:  not enough memory, load stopped" 60 || fail "$fault: the load did not stop"
  ended && fail "$fault: rompad ended: '$(cat "$work/err")'"
  [ "$(ls "$work" | grep '^rom-pad')" = rom-pad.CKP ] ||
    fail "$fault: files beside the checkpoint: $(ls "$work" | grep '^rom-pad' | tr '\n' ' ')"
  ckp=$(stat -c %s "$work/rom-pad.CKP" 2>/dev/null || echo 0)
  [ "$ckp" -gt 65536 ] || fail "$fault: no checkpoint of the first spill ($ckp bytes)"
  cmp -s -n "$ckp" "$work/rom-pad.CKP" "$work/image.bin" ||
    fail "$fault: rom-pad.CKP is not the image's first $ckp bytes"
  # What was loaded, saved to a file of its own: the image's beginning.
  # (Where every write stays short, the save cannot be made either.)
  tm send-keys -t main F10
  wait_for "(Exit, Save, Return-to-editing)" || fail "$fault: no exit dialog"
  [ "$fault" = shortwrite:1 ] || {
    tm send-keys -t main s Enter
    wait_for "Output file name:  rom.bin" || fail "$fault: no save form"
    tm send-keys -t main BSpace BSpace BSpace BSpace BSpace BSpace BSpace
    tm send-keys -t main -l "part.bin"
    wait_for "Output file name:  part.bin" || fail "$fault: no new name"
    tm send-keys -t main F9
    wait_for "file saved." 60 || fail "$fault: not saved"
    part=$(stat -c %s "$work/part.bin" 2>/dev/null || echo 0)
    [ "$part" -gt "$ckp" ] && [ "$part" -lt $((2 << 20)) ] || fail "$fault: $part bytes saved"
    cmp -s -n "$part" "$work/part.bin" "$work/image.bin" || fail "$fault: the bytes loaded are not the image's"
  }
  tm send-keys -t main e Enter
  poll "$E2E_WAIT" ended || fail "$fault: Exit did not end rompad"
  [ "$(cat "$work/st" 2>/dev/null)" = 0 ] || fail "$fault: status $(cat "$work/st" 2>/dev/null), not 0"
  [ "$(ls "$work" | grep '^rom-pad')" = "" ] || fail "$fault: files left after Exit"
  cmp -s "$work/rom.bin" "$work/image.bin" || fail "$fault: the loaded file changed"
done

# A link planted as rom-pad.TMP, pointing at a file of the user's.
echo "the user's own file" > "$work/victim.txt"
ln -s "$work/victim.txt" "$work/rom-pad.TMP"
if start rom.bin; then
  wait_for "File:  rom.bin" 60 || fail "planted link: no editing screen after the load"
  tm send-keys -t main F10
  wait_for "(Exit, Save, Return-to-editing)" || fail "planted link: no exit dialog"
  tm send-keys -t main s Enter
  wait_for "Output file name:  rom.bin" || fail "planted link: no save form"
  tm send-keys -t main F9
  wait_for "file saved." 60 || fail "planted link: not saved"
  tm send-keys -t main Enter
  poll "$E2E_WAIT" ended || fail "planted link: rompad did not end"
  [ "$(cat "$work/st" 2>/dev/null)" = 0 ] || fail "planted link: status $(cat "$work/st" 2>/dev/null), not 0"
  cmp -s "$work/rom.bin" "$work/image.bin" || fail "planted link: the saved file is not the image"
  [ "$(cat "$work/victim.txt")" = "the user's own file" ] || fail "planted link: its target was written"
  [ -L "$work/rom-pad.TMP" ] || fail "planted link: the link was not left alone"
  [ "$(ls "$work" | grep '^rom-pad')" = rom-pad.TMP ] ||
    fail "planted link: files left: $(ls "$work" | grep '^rom-pad' | tr '\n' ' ')"
else
  fail "planted link: no load form"
fi
rm -f "$work"/rom-pad*

# No fault: load, spill, save over the file; the new file equals the old.
if start rom.bin; then
  save_and_exit "no fault"
  cmp -s "$work/rom.BAK" "$work/image.bin" || fail "the backup is not the image"
else
  fail "no load form"
fi
e2e_done rompad_spill
