#!/usr/bin/env bash
# A save ended half-way by a signal must leave what a failed save leaves: no
# incomplete file under the name, the old file back under it and an older
# backup under its own. strace slows every write of ROMPAD down, so the
# signal comes while the output is being written.
#  1. Batch mode, SIGTERM and SIGHUP.
#  2. The editor in tmux, its terminal closed (tmux killed: SIGHUP).
set -u
src=${2:?source dir}
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
need_tool strace strace
SLOW=(strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=30000)

# The new file is being written: the older backup is set aside, the old file
# has become the backup, and the new one holds some output.
midway() {
  [ -f "$work/ROM.BAK.rompad-old" ] && cmp -s "$work/ROM.BAK" "$work/orig" &&
    [ "$(stat -c %s "$work/ROM.HEX" 2>/dev/null || echo 0)" -gt 0 ]
}
gone() { ! kill -0 "$1" 2>/dev/null; }

check() {
  cmp -s "$work/ROM.HEX" "$work/orig" || fail "$1: ROM.HEX is not the old file ($(stat -c %s "$work/ROM.HEX" 2>/dev/null) bytes)"
  [ "$(cat "$work/ROM.BAK" 2>/dev/null)" = older ] || fail "$1: the older ROM.BAK is not back"
  [ "$(LC_ALL=C ls "$work" | tr '\n' ' ')" = "$2" ] || fail "$1: files left: $(LC_ALL=C ls "$work" | tr '\n' ' ')"
}

# 1. Batch mode: a 16 MiB image saved as Intel over ROM.HEX.
head -c 16777216 /dev/urandom > "$work/big.bin"
for sig in TERM HUP; do
  rm -f "$work"/ROM.* "$work/orig"
  echo "old ROM.HEX" > "$work/orig"
  cp "$work/orig" "$work/ROM.HEX"
  echo older > "$work/ROM.BAK"
  (cd "$work" && exec "${SLOW[@]}" "$rompad" --load big.bin --type binary --save ROM.HEX --type intel \
    2>/dev/null </dev/null) &
  tracer=$!
  if poll "$E2E_WAIT" midway; then
    kid=$(pgrep -P "$tracer")
    [ -n "$kid" ] && kill -"$sig" "$kid"
  else
    fail "batch, SIG$sig: the save never got under way"
  fi
  poll "$E2E_WAIT" gone "$tracer" || { fail "batch, SIG$sig: rompad did not end"; kill "$tracer"; }
  wait "$tracer" 2>/dev/null
  check "batch, SIG$sig" "ROM.BAK ROM.HEX big.bin orig "
done

# 1b. The old file cannot be moved aside (the fault switch fails every
# rename), so it is kept in memory and written back in place: the output
# thread's writes of the new file must not land after that.
inplace() { [ "$(stat -c %s "$work/ROM.HEX" 2>/dev/null || echo 0)" -gt 4000000 ]; }
rm -f "$work"/ROM.* "$work/orig"
echo "old ROM.HEX" > "$work/orig"
cp "$work/orig" "$work/ROM.HEX"
(cd "$work" && ROMPAD_FAULT=rename:0 exec "${SLOW[@]}" "$rompad" --load big.bin --type binary \
  --save ROM.HEX --type binary 2>/dev/null </dev/null) &
tracer=$!
if poll "$E2E_WAIT" inplace; then
  kid=$(pgrep -P "$tracer")
  [ -n "$kid" ] && kill -TERM "$kid"
else
  fail "batch, in place: the save never got under way"
fi
poll "$E2E_WAIT" gone "$tracer" || { fail "batch, in place: rompad did not end"; kill "$tracer"; }
wait "$tracer" 2>/dev/null
sleep 0.2
cmp -s "$work/ROM.HEX" "$work/orig" || fail "batch, in place: ROM.HEX is not the old file ($(stat -c %s "$work/ROM.HEX") bytes)"

# 2. The editor, its terminal gone while it saves.
rm -f "$work"/*
srec_cat -generate 0 0x200000 -repeat-string "PROM image " -o "$work/orig" -intel || fail "srec_cat"
cp "$work/orig" "$work/ROM.HEX"
echo older > "$work/ROM.BAK"
tmux_start tmux-256color 80 25 "$work" || exit 1
tm send-keys -t main "clear; sh -c 'echo \$\$ > pid; exec ${SLOW[*]} $rompad ROM.HEX'" Enter
wait_for "Input file name:  ROM.HEX" 60 || fail "editor: no load form"
tm send-keys -t main F9
wait_for "End 1FFFFF" 60 || fail "editor: the image did not load whole"
tm send-keys -t main 5 5
wait_for "Cursor 1 " || fail "editor: the edit did not take"
tm send-keys -t main F10
wait_for "Buffer is modified (Exit, Save, Return-to-editing)" || fail "editor: no exit dialog"
tm send-keys -t main s Enter
wait_for "Output file name:  ROM.HEX" || fail "editor: no save form"
tm send-keys -t main F9
poll "$E2E_WAIT" midway || fail "editor: the save never got under way"
tracer=$(cat "$work/pid")
tmux_stop
poll "$E2E_WAIT" gone "$tracer" || { fail "editor: rompad did not end"; kill "$tracer"; }
rm -f "$work/pid"
check "editor, terminal closed" "ROM.BAK ROM.HEX orig "
e2e_done rompad_killsave
