#!/usr/bin/env bash
# ROMPAD in tmux as a user types it: F4 finds 'Kelp and walks on to the next
# match, then reports the end; F9 with a store address inside the range
# makes the 8-bit sum of the range FF.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
ROMPAD="$BUILD/rompad"
[ -x "$ROMPAD" ] || { echo "no $ROMPAD"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

WORK=$(mktemp -d)
SOCK="kqcmd$$"
cleanup() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"

tmux -L "$SOCK" -f /dev/null new-session -d -x 80 -y 25 -s t \
  "'$ROMPAD'; echo \"rompad exited \$?\"; sleep 30"

screen() { tmux -L "$SOCK" capture-pane -p -t t; }
keys() { tmux -L "$SOCK" send-keys -t t "$@"; sleep 0.15; }
# Waits up to 10 s for a line matching the pattern.
expect() {
  for _ in $(seq 100); do
    if screen | grep -qE -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1"
  screen
  exit 1
}
status() { screen | sed -n '23p'; }

expect '^Begin 0 +End FFFFFFFF'
# Type the data on the ASCII side: 'Kelp at 2 and at 8.
keys Tab
keys -l 'xxKelpyyKelp'
expect 'Cursor C '
# Back to address 0 with F3 (it offers the page's top address, 0).
keys F3
expect 'Set address \(in hex\):  0'
keys Enter
expect 'Cursor 0 '

keys F4
expect 'String to search for:'
keys Down
keys -l "'Kelp"
keys F9
expect 'Cursor 2 '
# F4 proposes the next address and keeps the string; RETURN walks through.
keys F4
expect 'Start search at \(hex\) address:  3'
keys Enter Enter Enter
expect 'Cursor 8 '
keys F4
expect 'Start search at \(hex\) address:  9'
keys Enter Enter Enter
expect 'String not found \(stopped at EOF\)'
status | grep -q 'Cursor 8 ' || { echo "cursor moved on a failed search"; screen; exit 1; }

# F9: range 0,B by default; store address 5 inside it; force value FF.
keys F9
expect 'Checksum range - give as NUM,NUM:  0,B'
keys Down Down BSpace BSpace BSpace BSpace
keys -l 5
keys F9
expect 'Cursor 8 '
row=$(screen | sed -n '2p')
sum=0
for k in 0 1 2 3 4 5 6 7 8 9 10 11; do
  col=$((10 + 3 * k + k / 4))
  sum=$(( (sum + 16#${row:$col:2}) % 256 ))
done
[ "$sum" -eq 255 ] || { echo "sum of 0..B is $sum, not 255"; echo "$row"; exit 1; }

# Leave through the exit dialog.
keys F10
expect 'Buffer is modified'
keys e Enter
expect 'rompad exited 0'
echo "ok"
