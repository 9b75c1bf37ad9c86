#!/usr/bin/env bash
# ROMPAD's loads and saves as a user meets them, in tmux:
#   bash transfer_tmux.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if ! command -v tmux >/dev/null; then
  echo "tmux not installed: skipped"
  exit 0
fi
work=$(mktemp -d)
sock="$work/tmux.sock"
t() { tmux -S "$sock" "$@"; }
cleanup() {
  t kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  t capture-pane -p -t rp >&2 2>/dev/null || true
  exit 1
}
screen() { t capture-pane -p -t rp; }
# Waits (up to 10 s) until the screen shows the text.
wait_for() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "never saw: $1"
}
# Starts rompad in the work folder with the given arguments.
start() {
  t kill-server 2>/dev/null || true
  rm -f "$work/status"
  t -f /dev/null new-session -d -s rp -x 80 -y 25 \
    "cd '$work' && '$build/rompad' $*; echo \$? > '$work/status'; sleep 60"
}
ended() {
  for _ in $(seq 200); do
    [ -f "$work/status" ] && { cat "$work/status"; return 0; }
    sleep 0.05
  done
  fail "rompad did not end"
}
keys() { t send-keys -t rp "$@"; }

cp "$src/examples/sample.hex" "$work/sample.hex"

# 1. The sample opens on its first data byte, named on the status line, unmodified.
start sample.hex
wait_for "Input file name:"
keys F9
wait_for "File:  sample.hex"
wait_for "     100: F3 31 00 FF"
screen | sed -n 2p | grep -q "^ *100: F3 31 00 FF" || fail "first row is not the first data byte"
keys F10
wait_for "Buffer is unmodified"
# 2. Change a byte, save under a new name as Intel: "file saved.      ".
keys Escape
sleep 0.2
keys 4 1
keys F10
wait_for "Buffer is modified"
keys Enter
wait_for "Output file name:"
keys BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
keys -l "new.hex"
keys F9
wait_for "file saved."   # (tmux drops the trailing blanks)
wait_for "Buffer is unmodified"
keys Enter
[ "$(ended)" = 0 ] || fail "exit status"
head -1 "$work/new.hex" | grep -q "^:1001000041" || fail "new.hex does not hold the change"
cmp -s "$work/sample.hex" "$src/examples/sample.hex" || fail "sample.hex was touched"

# 3. Saving over an existing ROM.HEX keeps the old one as ROM.BAK.
printf ':0100000042BD\r\n:00000001FF\r\n' > "$work/ROM.HEX"
cp "$work/ROM.HEX" "$work/old.hex"
start ROM.HEX
wait_for "Input file name:"
keys F9
wait_for "File:  ROM.HEX"
keys 5 5
keys F10
wait_for "Buffer is modified"
keys Enter
wait_for "Output file name:"
keys F9
wait_for "file saved."   # (tmux drops the trailing blanks)
keys Enter
[ "$(ended)" = 0 ] || fail "exit status"
cmp -s "$work/ROM.BAK" "$work/old.hex" || fail "ROM.BAK is not the old ROM.HEX"
head -1 "$work/ROM.HEX" | grep -q "^:0100000055AA" || fail "ROM.HEX is not the new data"

# 4. A bad checksum: the warning, then the prompt; a key returns to the data.
printf ':03000000616263D8\r\n:00000001FF\r\n' > "$work/bad.hex"
start bad.hex
wait_for "Input file name:"
keys F9
wait_for "tran2bin:  warning, bad INTEL checksum -"
wait_for "Errors occurred while loading, press any key to continue"
keys x
wait_for "File:  bad.hex"
wait_for "       0: 61 62 63"
keys F10
wait_for "Buffer is"
keys E Enter
[ "$(ended)" = 0 ] || fail "exit status"

# 5. A key pressed during a long load stops it: "Load aborted!".
if command -v srec_cat >/dev/null; then
  srec_cat -generate 0 0x1000000 -random -o "$work/big.s37" -motorola -address-length=4
  start big.s37
  wait_for "Input file name:"
  # The key is typed with F9, so it is waiting when the reading starts.
  keys F9 x
  wait_for "Load aborted!"
  keys F10
  wait_for "Buffer is"
  keys E Enter
  [ "$(ended)" = 0 ] || fail "exit status"
fi
echo "transfer e2e: all passed"
