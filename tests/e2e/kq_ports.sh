#!/usr/bin/env bash
# Serial ports shared as the rest of the system shares them, with the built
# programs against kq9sim:
# * a device path stands in for the port number (kq /dev/ttyUSB0);
# * a UUCP lock file (LCK..NAME in /run/lock) held by a live process refuses
#   the port with a line naming the device, the process and the lock; a
#   stale one (its process gone) is taken over; KQ's own lock holds its PID
#   in ten characters and is gone after KQ ends: normal end, SIGTERM, SIGHUP;
# * a port that cannot be opened gets one line naming the device and the
#   reason before the program's own message: missing, busy (flock held by
#   another program), no permission (run as nobody), not a terminal.
#   bash kq_ports.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
cd "$work"
lockdir=/run/lock
[ -d "$lockdir" ] && [ -w "$lockdir" ] || lockdir=/var/lock
[ -d "$lockdir" ] && [ -w "$lockdir" ] ||
  lacking "no writable lock folder (/run/lock, /var/lock)" || exit 0
holder=
cleanup_ports() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -f "${lock:-}"; kq_cleanup; }
trap cleanup_ports EXIT

kq_sim || exit 1
dev=$(readlink -f "$link")
name=${dev#/dev/}
lock=$lockdir/LCK..${name//\//_}
printf 'C\r\nQ\r\n' >cmds.txt

# --- a device path as the port; the lock is gone after the normal end
KQ9= "$build/kq" "$link" -b9600 cmds.txt </dev/null >path.out 2>path.err
status=$?
[ "$status" = 0 ] || { cat path.err; fail "path as port: status $status"; }
[ -e "$lock" ] && fail "lock $lock left after a normal end"
echo "ok: device path as the port, lock removed at the normal end"

# --- KQ's lock while it runs: its PID in ten characters; gone after signals
# A command file that keeps KQ busy (the memory shown takes minutes at 9600).
printf 'D 0,FFFF\r\nQ\r\n' >busy.txt
for sig in TERM HUP; do
  KQ_COM1=$link "$build/kq" 1 -b9600 busy.txt </dev/null >sig.out 2>sig.err &
  kq=$!
  kq_poll 60 test -e "$lock" || { kill "$kq"; cat sig.err; fail "no lock while KQ runs"; }
  [ "$(cat "$lock")" = "$(printf '%10d' "$kq")" ] || { kill "$kq"; od -c "$lock"; fail "lock does not hold KQ's PID"; }
  kill -"$sig" "$kq"
  wait "$kq" 2>/dev/null
  [ -e "$lock" ] && fail "lock left after SIG$sig"
done
echo "ok: KQ's lock holds its PID, removed after SIGTERM and SIGHUP"

# --- a live process's lock refuses the port, for every program
sleep 300 &
holder=$!
printf '%10d\n' "$holder" >"$lock"
want="$link: in use by another program (process $holder, lock file $lock)"
KQ_COM1=$link "$build/kq" 1 -b9600 cmds.txt </dev/null >live.out 2>live.err
status=$?
[ "$status" = 1 ] || { cat live.err; fail "kq with a live lock: status $status"; }
[ "$(head -1 live.err)" = "$want" ] || { cat live.err; fail "kq: no line naming the lock"; }
grep -q '^There is no port at 1' live.err || { cat live.err; fail "kq: own message missing"; }
for v in 105 119; do
  KQ_COM1=$link timeout 60 "$build/kq$v" 1 </dev/null >live$v.out 2>live$v.err
  status=$?
  grep -qxF "$want" live$v.err || { cat live$v.err; fail "kq$v: no line naming the lock"; }
  [ "$v" = 119 ] && [ "$status" != 2 ] && fail "kq119 with a live lock: status $status"
done
[ "$(cat "$lock")" = "$(printf '%10d' "$holder")" ] || fail "the live lock was touched"
echo "ok: a live lock refuses the port (kq, kq105, kq119)"

# --- a stale lock (its process gone) is taken over, and removed at the end
kill "$holder"; wait "$holder" 2>/dev/null; holder=
KQ_COM1=$link "$build/kq" 1 -b9600 cmds.txt </dev/null >stale.out 2>stale.err
status=$?
[ "$status" = 0 ] || { cat stale.err; fail "stale lock: status $status"; }
[ -e "$lock" ] && fail "stale lock not removed"
echo "ok: a stale lock is taken over"

# --- ports that cannot be opened: one line naming the device and the reason
: >plain.txt
# The flock is held by this shell (descriptor 9), as picocom holds it.
exec 9<>"$dev"
flock -n 9 || fail "cannot hold the flock"
for c in "missing|$work/nope|$work/nope: No such file or directory" \
         "busy|$link|$link: in use by another program" \
         "not a terminal|$work/plain.txt|$work/plain.txt: not a serial line" \
         "malformed address|rfc2217://127.0.0.1|rfc2217://127.0.0.1: give HOST:PORT"; do
  IFS='|' read -r what path line <<<"$c"
  KQ_COM1=$path "$build/kq" 1 -b9600 cmds.txt </dev/null >open.out 2>open.err
  status=$?
  [ "$status" = 1 ] || { cat open.err; fail "$what: status $status"; }
  [ "$(head -1 open.err)" = "$line" ] || { cat open.err; fail "$what: first line is not '$line'"; }
  sed -n 2p open.err | grep -q '^There is no port at 1' || { cat open.err; fail "$what: own message"; }
done
exec 9>&-
for v in 105 119; do
  KQ_COM1=$work/nope timeout 60 "$build/kq$v" 1 </dev/null >open$v.out 2>open$v.err
  [ "$(head -1 open$v.err)" = "$work/nope: No such file or directory" ] || { cat open$v.err; fail "kq$v: missing device not named"; }
done
# No permission: root opens anything, so as nobody (the pseudo-terminal is
# root's, mode 620).
chmod 755 "$work"
KQ_COM1=$dev setpriv --reuid=nobody --regid=nogroup --clear-groups "$build/kq" 1 -b9600 cmds.txt </dev/null >perm.out 2>perm.err
status=$?
[ "$status" = 1 ] || { cat perm.err; fail "no permission: status $status"; }
[ "$(head -1 perm.err)" = "$dev: Permission denied" ] || { cat perm.err; fail "no permission: first line"; }
[ -e "$lock" ] && fail "lock left after a port that could not be opened"
echo "ok: missing, busy, not a terminal, malformed, no permission: the device and the reason"

# --- a stale lock of another user that cannot be removed (root's, in the
# sticky lock folder, KQ run as nobody): KQ goes on with the port flock-ed
# only, and says so once
dead=$(sh -c 'echo $$')
if [ "$(id -u)" = 0 ] && [ -k "$lockdir" ]; then
  printf '%10d\n' "$dead" >"$lock"
  chmod 666 "$dev"
  chmod 644 cmds.txt
  KQ_COM1=$dev setpriv --reuid=nobody --regid=nogroup --clear-groups "$build/kq" 1 -b9600 cmds.txt </dev/null >stuck.out 2>stuck.err
  status=$?
  chmod 620 "$dev"
  [ "$status" = 0 ] || { cat stuck.err; fail "stale lock of another user: status $status"; }
  note="$dev: cannot take over the stale lock $lock: Operation not permitted; the port is only flock-ed"
  [ "$(grep -cxF "$note" stuck.err)" = 1 ] || { cat stuck.err; fail "stale lock of another user: not said once"; }
  [ "$(cat "$lock")" = "$(printf '%10d' "$dead")" ] || fail "the other user's lock was changed"
  rm -f "$lock"
  echo "ok: a stale lock that cannot be removed: said once, the port is used"
fi

# --- kq9sim --device takes the same UUCP lock: KQ and a second simulator
# are refused the line it holds; it is gone when the simulator stops
if has_tool socat socat; then
  socat pty,raw,echo=0,link="$work/pa" pty,raw,echo=0,link="$work/pb" 2>/dev/null &
  socat_pid=$!
  kq_poll 60 test -e "$work/pb" || fail "socat made no pseudo-terminals"
  devb=$(readlink -f "$work/pb")
  nameb=${devb#/dev/}
  lockb=$lockdir/LCK..${nameb//\//_}
  "$build/kq9sim" --device "$work/pb" >simdev.out 2>&1 &
  simdev=$!
  kq_poll 60 test -e "$lockb" || { cat simdev.out; fail "kq9sim --device made no lock"; }
  [ "$(cat "$lockb")" = "$(printf '%10d' "$simdev")" ] || { od -c "$lockb"; fail "the simulator's lock does not hold its PID"; }
  want="$work/pb: in use by another program (process $simdev, lock file $lockb)"
  KQ_COM1=$work/pb timeout 60 "$build/kq" 1 -b9600 cmds.txt </dev/null >simlock.out 2>simlock.err
  status=$?
  [ "$status" = 1 ] || { cat simlock.err; fail "kq on the simulator's device: status $status"; }
  [ "$(head -1 simlock.err)" = "$want" ] || { cat simlock.err; fail "kq: no line naming the simulator's lock"; }
  timeout 60 "$build/kq9sim" --device "$work/pb" >sim2.out 2>&1
  status=$?
  [ "$status" = 1 ] || { cat sim2.out; fail "a second kq9sim on the device: status $status"; }
  [ "$(head -1 sim2.out)" = "kq9sim: $want" ] || { cat sim2.out; fail "kq9sim: no line naming the lock"; }
  # Through the other end KQ talks to the simulator as usual.
  KQ_COM1=$work/pa timeout 60 "$build/kq" 1 -b38400 cmds.txt </dev/null >simdev.kq 2>&1 ||
    { cat simdev.kq; fail "kq through the simulator's device"; }
  kill "$simdev"
  wait "$simdev" 2>/dev/null
  [ -e "$lockb" ] && fail "the simulator's lock left after it stopped"
  kill "$socat_pid" 2>/dev/null
  wait "$socat_pid" 2>/dev/null
  echo "ok: kq9sim --device holds the UUCP lock: kq and a second kq9sim refused"
fi
