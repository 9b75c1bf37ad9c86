#!/usr/bin/env bash
# pyserial's RFC 2217 client (Debian's python3-serial) talks to kq9sim
# --rfc2217: the sign-on after a break, the echo of typed text, a P upload
# the device counts, a speed change the simulator takes and reports, and the
# modem lines, read by the client, going off when the cable is pulled.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
py=/usr/bin/python3
$py -c 'import serial.rfc2217' 2>/dev/null || lacking "python3-serial is missing" || exit 0
net_sim --rfc2217 0 --log "$work/log"
addr=$(sed -n 's/.* on \(.*\)$/\1/p' "$sim_out")
cat >"$work/client.py" <<'PY'
import sys, time, serial
def fail(msg):
    print("FAIL:", msg); sys.exit(1)
s = serial.serial_for_url("rfc2217://" + sys.argv[1], baudrate=38400, timeout=0.2)
pending = b""
def read_until(want, limit=10):
    global pending
    end = time.time() + limit
    while want not in pending and time.time() < end:
        pending += s.read(256)
    if want not in pending:
        fail("no %r in %r" % (want, pending))
    pending = pending[pending.index(want) + len(want):]
if not (s.cts and s.dsr and s.cd):
    fail("modem lines off at the start: cts %s dsr %s cd %s" % (s.cts, s.dsr, s.cd))
s.send_break(0.1)
s.write(b" ")
read_until(b"KQ-9 Universal Programmer")
read_until(b">")
s.write(b"H\r")
read_until(b"H\r\nCommands (addresses in hex):")  # the echo, then the answer
read_until(b"P [addr]")
read_until(b">")
s.write(b"P\r")
read_until(b"\x1bp")
s.write(b":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n\x1a")
read_until(b"16 bytes loaded, 0000-000F")
read_until(b">")
s.baudrate = 9600
s.write(b"D 0,F\r")
read_until(b"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")
# A byte of 0xFF crosses as the data it is.
s.write(b"\xff\r")
read_until(b">")
open(sys.argv[2], "w").write("ready\n")
end = time.time() + 10
while s.dsr and time.time() < end:
    time.sleep(0.05)
if s.dsr or s.cts or s.cd:
    fail("modem lines still on after the cable was pulled")
s.close()
print("ok")
PY
$py "$work/client.py" "$addr" "$work/ready" >"$work/client.out" 2>&1 &
client=$!
kq_poll 60 test -e "$work/ready" || { kill $client 2>/dev/null; cat "$work/client.out" "$work/log"; fail "client did not get through"; }
kill -USR1 "$sim_pid"
wait $client
status=$?
cat "$work/client.out"
[ "$status" = 0 ] || { cat "$work/log"; fail "pyserial client"; }
# The next client finds the programmer plugged in and awake to a break.
$py - "$addr" <<'PY' || fail "second client"
import sys, time, serial
s = serial.serial_for_url("rfc2217://" + sys.argv[1], baudrate=38400, timeout=0.2)
assert s.dsr and s.cts, "modem lines off for the next client"
s.send_break(0.1)
s.write(b" ")
got, end = b"", time.time() + 10
while b">" not in got and time.time() < end:
    got += s.read(256)
assert b"KQ-9 Universal Programmer" in got, got
s.close()
PY
grep -q -- "--   line 9600 8N1" "$work/log" || { cat "$work/log"; fail "speed change not reported"; }
grep -q -- "--   break" "$work/log" || { cat "$work/log"; fail "break not seen"; }
grep -q -- "--   unplugged" "$work/log" || fail "unplug not in the transcript"
echo "ok: pyserial over RFC 2217"
