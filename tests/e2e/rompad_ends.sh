#!/usr/bin/env bash
# The other ends of ROMPAD, in tmux at 80 x 25: SIGINT, SIGTERM and SIGHUP
# sent from outside, and a long series of writes under a small
# ROMPAD_MEMORY that condenses, spills to rom-pad.CKP and finally runs out:
# the key is refused ("clean_mem(2):  not enough memory, refused"), the
# session goes on, and its exit dialog's Exit ends it (status 0, rom-pad.CKP
# deleted). Every way, the shell's terminal modes must be as before. ROMPAD
# runs under dash, which puts back no terminal modes of its own.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog

# run.sh [ENV=VALUE...]: ROMPAD with its pid in $work/pid and its standard
# error in $work/err; then its status and the terminal modes as dash finds
# them afterwards, in files (keys typed at a dead ROMPAD echo on the pane).
cat > "$work/run.sh" <<SH
rm -f "$work/after" "$work/st" "$work/done"
env "\$@" sh -c 'echo \$\$ > "$work/pid"; exec "$rompad" 2> "$work/err"'
echo \$? > "$work/st"
stty -g > "$work/after"
touch "$work/done"
SH
ended() { [ -e "$work/done" ]; }

for sig in INT TERM HUP; do
  tmux_start tmux-256color 80 25 "$work" || { fail "$sig: no tmux"; continue; }
  before=$(shell_modes)
  rm -f "$work/pid"
  tm send-keys -t main "clear; sh $work/run.sh" Enter
  wait_for "Begin 0         End FFFFFFFF" || { fail "$sig: rompad did not start"; continue; }
  kill -"$sig" "$(cat "$work/pid")"
  poll "$E2E_WAIT" ended || { fail "$sig: rompad did not end"; continue; }
  [ "$(cat "$work/st")" = $((128 + $(kill -l "$sig"))) ] || fail "$sig: status $(cat "$work/st")"
  lacks_text "F1helpF2toggle radix" || fail "$sig: ROMPAD's screen stayed"
  after=$(cat "$work/after")
  [ -n "$before" ] && [ "$before" = "$after" ] || fail "$sig: terminal modes changed: $before -> $after"
done

# Out of memory: runs of 16 bytes typed on the ASCII side with 16-byte
# holes between them, until ROMPAD refuses a key.
REFUSED="clean_mem(2):  not enough memory, refused"
tmux_start tmux-256color 80 25 "$work" || e2e_done rompad_ends
before=$(shell_modes)
rm -f "$work/rom-pad.CKP" "$work/rom-pad.TMP"
tm send-keys -t main "clear; sh $work/run.sh ROMPAD_MEMORY=3k" Enter
wait_for "Begin 0         End FFFFFFFF" || { fail "rompad did not start"; e2e_done rompad_ends; }
tm send-keys -t main Tab
spilled=no
for _ in $(seq 400); do
  ended && break
  has_text "$REFUSED" && break
  [ -e "$work/rom-pad.CKP" ] && spilled=yes
  tm send-keys -t main -l "ABCDEFGHIJKLMNOP"
  tm send-keys -t main Down
  sleep 0.02
done
wait_for "$REFUSED" || fail "no key was refused"
[ "$spilled" = yes ] || fail "no spill to rom-pad.CKP before the refusal"
ended && fail "rompad ended: status $(cat "$work/st"), '$(cat "$work/err")'"
[ -s "$work/rom-pad.CKP" ] || fail "no rom-pad.CKP while running"
# The checkpoint holds runs typed before the last spill, in address order.
head -c 16 "$work/rom-pad.CKP" | grep -qx "ABCDEFGHIJKLMNOP" || fail "rom-pad.CKP does not begin with the first run"
# Refused keys change nothing: the session goes on to its exit dialog.
tm send-keys -t main F10
wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "no exit dialog after the refusal"
tm send-keys -t main e Enter
poll "$E2E_WAIT" ended || fail "Exit did not end rompad"
[ "$(cat "$work/st" 2>/dev/null)" = 0 ] || fail "exit status $(cat "$work/st" 2>/dev/null), not 0"
[ -e "$work/rom-pad.CKP" ] && fail "rom-pad.CKP left after Exit"
[ -e "$work/rom-pad.TMP" ] && fail "rom-pad.TMP left"
after=$(cat "$work/after")
[ -n "$before" ] && [ "$before" = "$after" ] || fail "terminal modes changed: $before -> $after"
e2e_done rompad_ends
