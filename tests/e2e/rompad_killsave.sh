#!/usr/bin/env bash
# A save ended half-way by a signal ROMPAD can catch leaves the old file
# under its name and the older backup under its own, and removes the
# unfinished new file (NAME.rompad-XXXXXX) that was being written beside
# them. strace slows every write of ROMPAD down, so the signal comes while
# the output is being written.
#  1. Batch mode, SIGTERM and SIGHUP.
#  2. A file with a second hard link, written in place: its whole old
#     contents are in the .BAK before the file is touched, and the next save
#     keeps that .BAK rather than backing up what the cut-short save left.
#  3. The editor in tmux, its terminal closed (tmux killed: SIGHUP).
set -u
src=${2:?source dir}
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
need_tool strace strace
SLOW=(strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=30000)

# The new file is being written beside the untouched old one and its backup.
temps() { compgen -G "$work/ROM.HEX.rompad-*"; }
midway() {
  local t
  t=$(temps | head -1)
  [ -n "$t" ] && [ "$(stat -c %s "$t" 2>/dev/null || echo 0)" -gt 0 ] &&
    cmp -s "$work/ROM.HEX" "$work/orig" && [ "$(cat "$work/ROM.BAK")" = older ]
}
gone() { ! kill -0 "$1" 2>/dev/null; }

# The files in $work, less ROMPAD's private folder (TMPDIR is $work here),
# where a session cut short keeps its recovery record.
left() { LC_ALL=C ls "$work" | grep -vxE 'rompad-[0-9]+' | tr '\n' ' '; }
check() {
  cmp -s "$work/ROM.HEX" "$work/orig" || fail "$1: ROM.HEX is not the old file ($(stat -c %s "$work/ROM.HEX" 2>/dev/null) bytes)"
  [ "$(cat "$work/ROM.BAK" 2>/dev/null)" = older ] || fail "$1: the older ROM.BAK is not as it was"
  [ "$(left)" = "$2" ] || fail "$1: files left: $(left)"
}

# Runs rompad ARGS... in $work under strace, and sends SIG once the test
# (a function) holds.
killed_when() {
  local sig=$1 when=$2 what=$3
  shift 3
  (cd "$work" && exec "${SLOW[@]}" "$rompad" "$@" 2>/dev/null </dev/null) &
  local tracer=$!
  if poll "$E2E_WAIT" "$when"; then
    local kid
    kid=$(pgrep -P "$tracer")
    [ -n "$kid" ] && kill -"$sig" "$kid"
  else
    fail "$what: the save never got under way"
  fi
  poll "$E2E_WAIT" gone "$tracer" || { fail "$what: rompad did not end"; kill "$tracer"; }
  wait "$tracer" 2>/dev/null
}

# 1. Batch mode: a 16 MiB image saved as Intel over ROM.HEX, with a backup.
head -c 16777216 /dev/urandom > "$work/big.bin"
for sig in TERM HUP; do
  rm -f "$work"/ROM.* "$work/orig"
  echo "old ROM.HEX" > "$work/orig"
  cp "$work/orig" "$work/ROM.HEX"
  echo older > "$work/ROM.BAK"
  killed_when "$sig" midway "batch, SIG$sig" --load big.bin --type binary --save ROM.HEX --type intel --backup
  check "batch, SIG$sig" "ROM.BAK ROM.HEX big.bin orig "
done

# 2. In place: ROM.HEX has a second name, so it keeps its inode.
copied() { cmp -s "$work/ROM.BAK" "$work/orig" && [ "$(stat -c %s "$work/ROM.HEX" 2>/dev/null || echo 0)" -gt 4000000 ]; }
rm -f "$work"/ROM.* "$work/orig"
head -c 3000000 /dev/urandom > "$work/orig"
cp "$work/orig" "$work/ROM.HEX"
ln "$work/ROM.HEX" "$work/other"
echo older > "$work/ROM.BAK"
killed_when TERM copied "in place" --load big.bin --type binary --save ROM.HEX --type binary --backup
cmp -s "$work/ROM.BAK" "$work/orig" || fail "in place: ROM.BAK is not the whole old file"
[ "$(stat -c %i "$work/ROM.HEX")" = "$(stat -c %i "$work/other")" ] || fail "in place: the links were parted"
# The next save finds the cut-short one's file: the .BAK stays the old one.
(cd "$work" && "$rompad" --load big.bin --type binary --save ROM.HEX --type binary --backup 2>"$work/err" </dev/null) ||
  fail "in place, saved again: status $? ($(cat "$work/err"))"
cmp -s "$work/ROM.HEX" "$work/big.bin" || fail "in place, saved again: ROM.HEX is not the new file"
# (The mark that tells is an extended attribute, where the folder's file
# system has them.)
if python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.t", b"1")' "$work/orig" 2>/dev/null; then
  cmp -s "$work/ROM.BAK" "$work/orig" || fail "in place, saved again: ROM.BAK no longer holds the old file"
  grep -q "left unfinished by a save cut short" "$work/err" || fail "in place, saved again: not told: $(cat "$work/err")"
else
  lacking "no user extended attributes in $work: the mark of an unfinished file is not tried"
fi
rm -f "$work/other" "$work/err"

# 3. The editor, its terminal gone while it saves.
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
