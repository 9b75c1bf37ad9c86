#!/usr/bin/env bash
# How KQ ends when things go wrong, with the built program against kq9sim:
# * the programmer goes away in the middle of an upload (the simulator is
#   killed, its pseudo-terminal hangs up): KQ says "KQ-9 not present." and
#   ends with status 1 at once, under the default flow control;
# * under -q an upload file that cannot be opened still sends the Ctrl-Z
#   that ends the upload before KQ quits, so the programmer is not left in it;
# * "con" with no keyboard (standard input at its end) is no session that
#   waits for ever;
# * the question about an unusual interrupt line with standard input at its
#   end (/dev/null, an empty pipe, a "y" without Enter) counts as no at once.
#   bash kq_ends.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
cd "$work"

# --- the programmer gone during an upload
kq_sim --log "$work/gone.log" || exit 1
head -c 40000 /dev/urandom | od -An -v -tx1 | tr -d " " >big.hex   # 80 s at 9600 baud
printf 'P\r\nh\r\nbig.hex\r\nQ\r\n' >up.txt
KQ_COM1=$link "$build/kq" 1 -b9600 up.txt </dev/null >gone.out 2>gone.err &
kq=$!
# The upload runs once the simulator has asked for it (ESC p).
kq_poll 60 grep -q 'x1bp' gone.log || { kill "$kq"; cat gone.err; fail "upload did not start"; }
sleep 2
kill -KILL "$sim_pid"
wait "$sim_pid" 2>/dev/null
sim_pid=
# Ends at once; 15 s only allow for a slow, sanitised build.
if ! kq_poll 15 bash -c "! kill -0 $kq 2>/dev/null"; then
  kill "$kq"
  fail "KQ still running 15 s after the programmer went away"
fi
wait "$kq"
status=$?
[ "$status" = 1 ] || { cat gone.err; fail "gone: status $status"; }
grep -q 'KQ-9 not present.' gone.err || { cat gone.err; fail "gone: no 'KQ-9 not present.'"; }
echo "ok: programmer gone during an upload, status 1"

# --- -q and a missing upload file: the Ctrl-Z still goes out
rm -f "$link"
kq_sim --log "$work/sim.log" || exit 1
printf 'P\r\nh\r\nnosuch.hex\r\nQ\r\n' >missing.txt
KQ_COM1=$link timeout 60 "$build/kq" 1 -b9600 -q missing.txt </dev/null >missing.out 2>missing.err
status=$?
[ "$status" = 1 ] || { cat missing.err; fail "missing: status $status"; }
grep -q 'Error detected... quitting' missing.err || { cat missing.err; fail "missing: no quit message"; }
# The Ctrl-Z reaches the simulator, which reports the upload's end.
kq_poll 30 grep -q 'No data loaded' sim.log || { cat sim.log; fail "missing: the Ctrl-Z did not reach the programmer"; }
grep '^PC' sim.log | grep -q '\\x1a' || { cat sim.log; fail "missing: no Ctrl-Z in the transcript"; }
echo "ok: -q with a missing upload file sends Ctrl-Z"

# --- a keyboard session ("con") with no keyboard: no key can come, so it
# is no session; KQ goes on with the next file and ends, where it waited
# for ever
printf 'H\r\n' >help.txt
for how in null pipe; do
  case $how in
    null) KQ_COM1=$link timeout 60 "$build/kq" 1 -b9600 con help.txt </dev/null >con.out 2>con.err ;;
    pipe) : | KQ_COM1=$link timeout 60 "$build/kq" 1 -b9600 con help.txt >con.out 2>con.err ;;
  esac
  status=$?
  [ "$status" = 0 ] || { cat con.err; fail "con without a keyboard ($how): status $status"; }
done
kq_poll 30 grep -q 'this help' sim.log ||
  { cat sim.log; fail "con without a keyboard: the file after it was not sent"; }
echo "ok: a keyboard session with no keyboard ends, the next file is sent"

# --- the interrupt-line question with no answer to come
for how in null pipe y; do
  start=$(date +%s%N)
  case $how in
    null) KQ_COM1=$link timeout 60 "$build/kq" 1 -i9 -b9600 </dev/null >q.out 2>q.err ;;
    pipe) : | KQ_COM1=$link timeout 60 "$build/kq" 1 -i9 -b9600 >q.out 2>q.err ;;
    y) printf y | KQ_COM1=$link timeout 60 "$build/kq" 1 -i9 -b9600 >q.out 2>q.err ;;
  esac
  status=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [ "$status" = 1 ] || { cat q.err; fail "question ($how): status $status"; }
  grep -q 'Are you sure you want to use it?' q.err || { cat q.err; fail "question ($how) not asked"; }
  [ "$ms" -lt 30000 ] || fail "question ($how): waited $ms ms for an answer that cannot come"
done
echo "ok: the interrupt question with input at its end counts as no"

# --- no keyboard and no command file: nothing could end the session, so KQ
# refuses at once, before it touches the port, where it waited for ever
: >"$work/sim.log"
for how in null pipe; do
  case $how in
    null) KQ_COM1=$link timeout 60 "$build/kq" "$link" -b9600 </dev/null >t.out 2>t.err ;;
    pipe) : | KQ_COM1=$link timeout 60 "$build/kq" 1 -b9600 >t.out 2>t.err ;;
  esac
  status=$?
  [ "$status" = 1 ] || { cat t.err; fail "no terminal ($how): status $status"; }
  [ "$(cat t.err)" = "This program needs a terminal." ] || { cat t.err; fail "no terminal ($how): message"; }
done
grep -q '^PC' "$work/sim.log" && { cat "$work/sim.log"; fail "no terminal: the port was used"; }
echo "ok: no terminal and no command file: refused, the port untouched"
