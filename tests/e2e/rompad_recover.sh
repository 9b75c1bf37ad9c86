#!/usr/bin/env bash
# ROMPAD's recovery record in tmux:
#  1. An editing session (typing, a fill, a merge past the end, an undo)
#     killed with SIGKILL once its record is written; the next start offers
#     it, recovers it, and the saved file equals what batch mode makes of
#     the same edits.
#  2. The terminal closed (SIGHUP) right after typing: the hook writes what
#     the record lacked, so the last keys come back too.
#  3. A source changed since: the replay stops before it and names it; the
#     record is kept.
#  4. A normal Exit leaves no record.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
# The first byte 0, so the load form takes it for a binary file whatever
# the rest is (a ":" or a hex digit first would make it hex text).
{ printf '\0'; head -c 511 /dev/urandom; } >"$work/ROM.BIN"
printf 'pqrstuvw' >"$work/B.BIN"
records() { compgen -G "$TMPDIR/rompad-*/*.rec"; }
nrecords() { records | wc -l; }
pane_rompad() { pgrep -P "$(tm display -p -t main '#{pane_pid}')" -x rompad; }

# rompad on ROM.BIN, loaded.
begin() {
  tm send-keys -t main "clear; $rompad ROM.BIN; echo EXIT=\$?" Enter
  wait_for "Input file name:  ROM.BIN" || { fail "$1: no load form"; return 1; }
  tm send-keys -t main F9
  # (The status line names the file while the form is still open.) A key
  # that comes while the load reads breaks it off, so typing waits for the
  # whole file.
  wait_gone "Input file name:" || { fail "$1: not loaded"; return 1; }
  wait_for "End 1FF" || { fail "$1: ROM.BIN not loaded whole"; return 1; }
}
# Waits until the record has stopped growing (it is written within a second
# of the last key, once the keyboard is idle).
settled() {
  local s1 s2 n=0
  sleep 1.2
  s1=$(cat $(records) 2>/dev/null | wc -c)
  while [ $n -lt 40 ]; do
    sleep 0.5
    s2=$(cat $(records) 2>/dev/null | wc -c)
    [ "$s1" = "$s2" ] && [ "$s2" -gt 0 ] && return 0
    s1=$s2
    n=$((n + 1))
  done
  return 1
}
# The recovery question (naming the session's file, $2) answered y, the
# buffer saved as OUT.BIN (binary).
recover_and_save() {
  tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
  wait_for "from a session that ended abnormally on" || { fail "$1: no question"; return 1; }
  wait_for "Recover (Y), discard (N), or keep for later (ESC)?" || fail "$1: the question is cut"
  screen_text | tr -s ' \n' ' ' | grep -qF "Edits of $2 from a session" || fail "$1: the question does not name $2"
  tm send-keys -t main y
  wait_for "Edits recovered; the buffer is modified." || fail "$1: not recovered"
  tm send-keys -t main F10
  wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "$1: recovered buffer not modified"
  tm send-keys -t main Enter
  wait_for "Output file name:" || fail "$1: no save form"
  wait_for "Output file name:  $2" || fail "$1: the save form does not offer $2"
  for _ in $(seq ${#2}); do tm send-keys -t main BSpace; done
  tm send-keys -t main O U T . B I N Down F9
  wait_for "file saved." || fail "$1: not saved"
  tm send-keys -t main e Enter
  wait_for "EXIT=0" || fail "$1: no Exit"
}

tmux_start xterm-256color 80 25 "$work" || exit 1

# 1. SIGKILL.
begin kill || e2e_done rompad_recover
tm send-keys -t main 4 1 4 2 Tab X Y Tab
tm send-keys -t main F6 BSpace 1 0 0 Down BSpace 1 0 Down BSpace BSpace A A F9
wait_for "     100: AA AA AA AA" || fail "kill: no fill"
tm send-keys -t main F7 BSpace 8 0 Down BSpace 3 F9
wait_for "Begin 0         End 202" || fail "kill: no insert"
tm send-keys -t main M-u
wait_for "Begin 0         End 1FF" || fail "kill: no undo"
tm send-keys -t main F5 n Enter
wait_for "Input file name:  ROM.BIN" || fail "kill: no merge form"
tm send-keys -t main BSpace BSpace BSpace BSpace BSpace BSpace BSpace B . B I N Down Down BSpace 3 0 0 F9
wait_gone "Input file name:" && wait_for "File:  B.BIN" || fail "kill: no merge"
settled || fail "kill: the record did not settle"
kill -KILL "$(pane_rompad)"
wait_for "EXIT=137" || fail "kill: rompad not killed"
tm send-keys -t main reset Enter
[ "$(nrecords)" = 1 ] || fail "kill: $(nrecords) records, want 1"
( cd "$work" && "$rompad" --load ROM.BIN --fill 0,1,41 --fill 1,1,42 --fill 2,1,58 --fill 3,1,59 \
    --fill 100,10,AA --load B.BIN --offset 300 --save WANT.BIN --type binary ) ||
  fail "kill: batch mode failed"
recover_and_save kill B.BIN
cmp -s "$work/OUT.BIN" "$work/WANT.BIN" || fail "kill: the saved file is not what the session had"
[ "$(nrecords)" = 0 ] || fail "kill: $(nrecords) records after the Exit, want 0"

# 2. The terminal closed right after typing: no time to flush.
rm -f "$work/OUT.BIN"
begin hup || e2e_done rompad_recover
tm send-keys -t main 4 1 4 2
settled || fail "hup: no record"
tm send-keys -t main 4 3 4 4
wait_for "       0: 41 42 43 44" || fail "hup: typing"
pid=$(pane_rompad)
kill -HUP "$pid"
wait_for "EXIT=" || fail "hup: rompad did not end"
tm send-keys -t main reset Enter
( cd "$work" && "$rompad" --load ROM.BIN --fill 0,1,41 --fill 1,1,42 --fill 2,1,43 --fill 3,1,44 \
    --save WANT.BIN --type binary ) || fail "hup: batch mode failed"
recover_and_save hup ROM.BIN
cmp -s "$work/OUT.BIN" "$work/WANT.BIN" || fail "hup: the last keys were lost"

# 3. A source changed since: stopped before it, named, the record kept.
begin changed || e2e_done rompad_recover
tm send-keys -t main 4 1 F5 n Enter
wait_for "Input file name:  ROM.BIN" || fail "changed: no merge form"
tm send-keys -t main BSpace BSpace BSpace BSpace BSpace BSpace BSpace B . B I N Down F9
wait_gone "Input file name:" && wait_for "File:  B.BIN" || fail "changed: no merge"
settled || fail "changed: the record did not settle"
kill -KILL "$(pane_rompad)"
wait_for "EXIT=137" || fail "changed: not killed"
tm send-keys -t main reset Enter
printf 'PQRS' >"$work/B.BIN"
tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
wait_for "from a session that ended abnormally on" || fail "changed: no question"
tm send-keys -t main y
wait_for "has changed since." || fail "changed: no message"
screen_text | grep -qF "Recovery stopped: '$(cd "$work" && pwd -P)/B.BIN' has changed since." ||
  fail "changed: the message does not name B.BIN"
wait_for "The record is kept for later." || fail "changed: not kept"
wait_for "       0: 41" || fail "changed: the edit before the merge not replayed"
tm send-keys -t main F10
wait_for "(Exit, Save, Return-to-editing)" || fail "changed: no exit dialog"
tm send-keys -t main e Enter
wait_for "EXIT=0" || fail "changed: no Exit"
[ "$(nrecords)" = 1 ] || fail "changed: $(nrecords) records, want the old one kept"
# Discarded at the next start: gone.
tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
wait_for "from a session that ended abnormally on" || fail "changed: not offered again"
tm send-keys -t main n
wait_for "File:" || fail "changed: no editing screen after N"
[ "$(nrecords)" = 0 ] || fail "changed: N left $(nrecords) records"

# 4. A normal Exit, saved or not, leaves none.
tm send-keys -t main 4 1
settled || fail "exit: no record while modified"
tm send-keys -t main F10
wait_for "(Exit, Save, Return-to-editing)" || fail "exit: no exit dialog"
tm send-keys -t main e Enter
wait_for "EXIT=0" || fail "exit: no Exit"
[ "$(nrecords)" = 0 ] || fail "exit: Exit left $(nrecords) records"
e2e_done rompad_recover
