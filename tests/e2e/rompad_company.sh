#!/usr/bin/env bash
# ROMPAD in company, as make -j, a shared folder and a second user meet it.
# Every run below spills, again and again (ROMPAD_MEMORY=256k, images of
# 4 MiB):
#  1. Two and three batch runs at once in one folder: each ends with status
#     0 and its own image saved (a byte filled), no spill file left.
#  2. The same from a folder the runs cannot write (as a second user with
#     setpriv when root, a folder of mode 0555 otherwise): the files go to
#     the private folder under TMPDIR, which the runs share.
#  3. Three editor sessions at once in one folder, in tmux: each loads,
#     edits a byte and saves its own image over the file; Exit leaves no
#     spill file.
#  4. In a sticky folder (root only, the second user played by setpriv):
#     the other user's rom-pad.CKP and a rom-pad.TMP linked to a file of
#     ours; then, the other way round, the second user's run beside ours.
#     The run takes names of its own; the other's files, the link and its
#     target stay as they were.
#  5. A batch run that has spilled, ended by SIGTERM, SIGINT and SIGHUP:
#     its checkpoint and spill file go with it.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
chmod 0755 "$work"

# imageN: 4 MiB, its own bytes (first byte 0: a binary file to the load form).
for n in 1 2 3; do
  python3 -c "
import sys
n = $n
sys.stdout.buffer.write(bytes([0]) + bytes(((i * (2 * n + 5)) ^ (i >> 11) ^ n) & 0xFF for i in range(1, 4 << 20)))
" > "$work/image$n.bin"
  # What a run makes of it: byte 0x10 filled with 0xA5.
  python3 -c "
import sys
b = bytearray(open(sys.argv[1], 'rb').read()); b[0x10] = 0xA5
sys.stdout.buffer.write(b)
" "$work/image$n.bin" > "$work/want$n.bin"
done
spillfiles() { ls -A "$1" 2>/dev/null | grep '^rom-pad' | tr '\n' ' '; }

# batch N DIR OUTDIR [PREFIX...]: N batch runs at once in DIR, run N saving
# to OUTDIR/outN.bin; their statuses in $work/stN.
batch() {
  local count=$1 dir=$2 out=$3 n pids=()
  shift 3
  for n in $(seq "$count"); do
    rm -f "$out/out$n.bin" "$work/st$n"
    (cd "$dir" && ROMPAD_MEMORY=256k "$@" "$rompad" --load "$work/image$n.bin" --fill 10,1,A5 \
      --save "$out/out$n.bin" 2> "$work/err$n"; echo $? > "$work/st$n") &
    pids+=($!)
  done
  wait "${pids[@]}"
}
checkbatch() {
  local what=$1 count=$2 out=$3 n
  for n in $(seq "$count"); do
    [ "$(cat "$work/st$n" 2>/dev/null)" = 0 ] ||
      fail "$what, run $n: status $(cat "$work/st$n" 2>/dev/null): $(cat "$work/err$n")"
    cmp -s "$out/out$n.bin" "$work/want$n.bin" || fail "$what, run $n: not its own image"
  done
}

# 1. One folder.
mkdir "$work/one"
for count in 2 3; do
  batch "$count" "$work/one" "$work/one"
  checkbatch "$count in one folder" "$count" "$work/one"
  [ -z "$(spillfiles "$work/one")" ] || fail "$count in one folder: left $(spillfiles "$work/one")"
done

# 2. A folder the runs cannot write: the private folder, shared.
mkdir -m 0755 "$work/ro" "$work/tmp"
chmod 1777 "$work/tmp"
if [ "$(id -u)" = 0 ]; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  priv="$work/tmp/rompad-65534"
else
  as=()
  chmod 0555 "$work/ro"
  priv="$work/tmp/rompad-$(id -u)"
fi
for count in 2 3; do
  batch "$count" "$work/ro" "$work/tmp" env TMPDIR="$work/tmp" "${as[@]}"
  checkbatch "$count from a read-only folder" "$count" "$work/tmp"
  [ -d "$priv" ] || fail "$count from a read-only folder: no private folder $priv"
  [ -z "$(spillfiles "$priv")" ] || fail "$count from a read-only folder: left $(spillfiles "$priv")"
done
rm -f "$work"/tmp/out*.bin

# 3. Three editors in one folder.
mkdir "$work/ed"
cp "$work"/image[123].bin "$work/ed/"
win() { tm capture-pane -p -t "main:$1" 2>/dev/null; }
win_has() { win "$1" | grep -qF -- "$2"; }
wait_win() { poll "${3:-$E2E_WAIT}" win_has "$1" "$2"; }
if tmux_start tmux-256color 80 25 "$work/ed"; then
  tm new-window -t main:1 -c "$work/ed" "exec env -i PATH=$PATH TERM=tmux-256color bash --norc --noprofile"
  tm new-window -t main:2 -c "$work/ed" "exec env -i PATH=$PATH TERM=tmux-256color bash --norc --noprofile"
  for n in 1 2 3; do
    tm send-keys -t "main:$((n - 1))" "ROMPAD_MEMORY=256k $rompad image$n.bin; echo EXIT=\$?" Enter
  done
  for n in 1 2 3; do wait_win $((n - 1)) "Input file name:  image$n.bin" || fail "editor $n: no load form"; done
  for n in 1 2 3; do tm send-keys -t "main:$((n - 1))" F9; done   # three loads spill at once
  for n in 1 2 3; do
    wait_win $((n - 1)) "File:  image$n.bin" 60 || fail "editor $n: no editing screen"
    # A key that comes while the load reads breaks it off.
    wait_win $((n - 1)) "End 3FFFFF " 60 || fail "editor $n: image$n.bin not loaded whole"
    tm send-keys -t "main:$((n - 1))" Down a 5 F10
  done
  for n in 1 2 3; do
    wait_win $((n - 1)) "Buffer is modified (Exit, Save, Return-to-editing)" || fail "editor $n: no exit dialog"
    tm send-keys -t "main:$((n - 1))" s Enter
  done
  for n in 1 2 3; do
    wait_win $((n - 1)) "Output file name:  image$n.bin" || fail "editor $n: no save form"
    tm send-keys -t "main:$((n - 1))" F9
  done
  for n in 1 2 3; do
    wait_win $((n - 1)) "file saved." 60 || fail "editor $n: not saved: $(win $((n - 1)) | sed -n 22p)"
    tm send-keys -t "main:$((n - 1))" Enter
  done
  for n in 1 2 3; do
    wait_win $((n - 1)) "EXIT=0" || fail "editor $n: no Exit with status 0"
    cmp -s "$work/ed/image$n.bin" "$work/want$n.bin" || fail "editor $n: not its own image"
    cmp -s "$work/ed/image$n.BAK" "$work/image$n.bin" || fail "editor $n: the backup is not its image"
  done
  [ -z "$(spillfiles "$work/ed")" ] || fail "three editors: left $(spillfiles "$work/ed")"
  tmux_stop
else
  fail "three editors: no tmux"
fi

# 4. Another user's files in a sticky folder.
if [ "$(id -u)" = 0 ]; then
  nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  st="$work/sticky"
  mkdir -m 1777 "$st"
  # (a) Theirs beside our run: their rom-pad.CKP, their link to our file.
  echo "our own file" > "$st/victim"
  "${nobody[@]}" sh -c "cd '$st' && echo theirs > rom-pad.CKP && ln -s '$st/victim' rom-pad.TMP"
  (cd "$st" && ROMPAD_MEMORY=1M "$rompad" --load "$work/image1.bin" --fill 10,1,A5 --save "$st/out1.bin" 2> "$work/err1"
   echo $? > "$work/st1")
  checkbatch "sticky, beside the other's files" 1 "$st"
  [ "$(cat "$st/rom-pad.CKP")" = theirs ] && [ "$(stat -c %u "$st/rom-pad.CKP")" = 65534 ] ||
    fail "sticky: the other user's rom-pad.CKP changed"
  [ -L "$st/rom-pad.TMP" ] || fail "sticky: the planted link is gone"
  [ "$(cat "$st/victim")" = "our own file" ] || fail "sticky: the link's target was written"
  [ "$(spillfiles "$st")" = "rom-pad.CKP rom-pad.TMP " ] || fail "sticky: left $(spillfiles "$st")"
  # (b) Ours beside their run: the second user can neither delete nor use them.
  rm -f "$st"/rom-pad.* "$st/out1.bin"
  echo "ours" > "$st/rom-pad.CKP"
  ln -s "$st/victim" "$st/rom-pad.TMP"
  (cd "$st" && ROMPAD_MEMORY=1M "${nobody[@]}" "$rompad" --load "$work/image2.bin" --fill 10,1,A5 \
    --save "$st/out2.bin" 2> "$work/err2"; echo $? > "$work/st2")
  [ "$(cat "$work/st2")" = 0 ] || fail "sticky, the second user's run: status $(cat "$work/st2"): $(cat "$work/err2")"
  cmp -s "$st/out2.bin" "$work/want2.bin" || fail "sticky, the second user's run: not its image"
  [ "$(cat "$st/rom-pad.CKP")" = ours ] || fail "sticky: our rom-pad.CKP changed"
  [ -L "$st/rom-pad.TMP" ] && [ "$(cat "$st/victim")" = "our own file" ] || fail "sticky: our link or its target changed"
  [ "$(spillfiles "$st")" = "rom-pad.CKP rom-pad.TMP " ] || fail "sticky (b): left $(spillfiles "$st")"
else
  lacking "not root: no second user to play; another user's files are left to the unit tests"
fi

# 5. A batch run ended by a signal after its first spill: it waits on a
# named pipe that has given it 3 MiB of its image.
mkdir "$work/sig"
mkfifo "$work/sig/in.bin"
for sig in TERM INT HUP; do
  sleep 30 > "$work/sig/in.bin" &   # a writer that holds the pipe open
  holder=$!
  head -c $((3 << 20)) "$work/image1.bin" > "$work/sig/in.bin" &
  feeder=$!
  # (With job control, so that the run does not start with SIGINT ignored,
  # as a background job of a script does.)
  set -m
  (cd "$work/sig" && ROMPAD_MEMORY=1M exec "$rompad" --load in.bin --type binary --save out.bin 2> "$work/err") &
  pid=$!
  set +m
  poll "$E2E_WAIT" test -e "$work/sig/rom-pad.CKP" || fail "$sig: no checkpoint made"
  kill -"$sig" "$pid"
  wait "$pid"
  st=$?
  [ "$st" = $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $st: $(cat "$work/err")"
  [ -z "$(spillfiles "$work/sig")" ] || fail "$sig: left $(spillfiles "$work/sig")"
  kill "$holder" 2>/dev/null
  wait "$holder" "$feeder" 2>/dev/null
done
e2e_done rompad_company
