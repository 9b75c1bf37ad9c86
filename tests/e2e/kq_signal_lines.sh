#!/usr/bin/env bash
# A signal that ends KQ puts the host serial line back as KQ found it: the
# settings of the simulator's pseudo-terminal before KQ opened it and after
# SIGTERM or SIGHUP ended it are the same.
#   bash kq_signal_lines.sh BUILD_DIR SOURCE_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
kq_setup "$1"

kq_sim --log "$work/sim.log" || exit 1
before=$(stty -g -F "$link") || fail "cannot read the line's settings"

# A command file that keeps KQ busy (the memory shown takes minutes at 9600).
printf 'D 0,FFFF\r\nQ\r\n' >"$work/busy.txt"
for sig in TERM HUP; do
  : >"$work/sim.log"
  KQ_COM1=$link "$build/kq" 1 -b9600 "$work/busy.txt" </dev/null >"$work/kq.out" 2>&1 &
  kq=$!
  # KQ has the line once the simulator has answered its wake-up.
  kq_poll 60 grep -q 'KQ-9' "$work/sim.log" || { cat "$work/kq.out"; fail "no sign-on ($sig)"; }
  kill -"$sig" "$kq"
  wait "$kq" 2>/dev/null
  after=$(stty -g -F "$link") || fail "cannot read the line's settings after SIG$sig"
  [ "$after" = "$before" ] || fail "SIG$sig left the line as $after, was $before"
done
echo "kq_signal_lines: ok"
