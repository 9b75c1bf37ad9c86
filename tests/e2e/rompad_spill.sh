#!/usr/bin/env bash
# ROMPAD's spill as a user meets it, in tmux at 80 x 25, on a 2 MiB binary
# image loaded under ROMPAD_MEMORY=1M (it spills twice on the way):
#  * a short write in the second spill (ROMPAD_FAULT=shortwrite:1:1): the
#    spill is given up, the program ends for lack of memory naming the write
#    error, rom-pad.CKP is the first spill whole and no rom-pad.TMP is left;
#  * a symbolic link planted as rom-pad.TMP: not followed (its target keeps
#    every byte), the spill cannot make its file and the program ends so;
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

# A short write while the second spill copies the first one.
cp "$work/image.bin" "$work/rom.bin"
if start rom.bin ROMPAD_FAULT=shortwrite:1:1; then
  poll "$E2E_WAIT" ended || fail "short write: rompad did not end"
  [ "$(cat "$work/st" 2>/dev/null)" = 1 ] || fail "short write: status $(cat "$work/st" 2>/dev/null), not 1"
  [ "$(cat "$work/err")" = "clean_mem(2):  not enough memory to continue!! (spill: short write)" ] ||
    fail "short write: the end does not name the write error: '$(cat "$work/err")'"
  [ -e "$work/rom-pad.TMP" ] && fail "short write: rom-pad.TMP left"
  ckp=$(stat -c %s "$work/rom-pad.CKP" 2>/dev/null || echo 0)
  [ "$ckp" -gt 65536 ] || fail "short write: no checkpoint of the first spill ($ckp bytes)"
  cmp -s -n "$ckp" "$work/rom-pad.CKP" "$work/image.bin" ||
    fail "short write: rom-pad.CKP is not the image's first $ckp bytes"
  cmp -s "$work/rom.bin" "$work/image.bin" || fail "short write: the loaded file changed"
else
  fail "short write: no load form"
fi
rm -f "$work/rom-pad.CKP" "$work/rom-pad.TMP"

# A link planted as rom-pad.TMP, pointing at a file of the user's.
echo "the user's own file" > "$work/victim.txt"
ln -s "$work/victim.txt" "$work/rom-pad.TMP"
if start rom.bin; then
  poll "$E2E_WAIT" ended || fail "planted link: rompad did not end"
  [ "$(cat "$work/st" 2>/dev/null)" = 1 ] || fail "planted link: status $(cat "$work/st" 2>/dev/null), not 1"
  [ "$(cat "$work/err")" = "flushdat:  unable to open TMP file, exiting!" ] ||
    fail "planted link: the end is not the spill's: '$(cat "$work/err")'"
  [ "$(cat "$work/victim.txt")" = "the user's own file" ] || fail "planted link: its target was written"
  [ -L "$work/rom-pad.TMP" ] || fail "planted link: the link was not left alone"
else
  fail "planted link: no load form"
fi
rm -f "$work/rom-pad.CKP" "$work/rom-pad.TMP"

# No fault: load, spill, save over the file; the new file equals the old.
if start rom.bin; then
  wait_for "File:  rom.bin" 60 || fail "no editing screen after the load"
  tm send-keys -t main F10
  wait_for "Buffer is unmodified (Exit, Save, Return-to-editing)" || fail "no exit dialog"
  tm send-keys -t main s Enter
  wait_for "Output file name:  rom.bin" || fail "no save form"
  tm send-keys -t main F9
  wait_for "file saved." 60 || fail "not saved"
  tm send-keys -t main Enter
  poll "$E2E_WAIT" ended || fail "rompad did not end"
  [ "$(cat "$work/st" 2>/dev/null)" = 0 ] || fail "status $(cat "$work/st" 2>/dev/null), not 0"
  cmp -s "$work/rom.bin" "$work/image.bin" || fail "the saved file is not the image"
  cmp -s "$work/rom.BAK" "$work/image.bin" || fail "the backup is not the image"
  [ -e "$work/rom-pad.CKP" ] && fail "rom-pad.CKP left after Exit"
else
  fail "no load form"
fi
e2e_done rompad_spill
