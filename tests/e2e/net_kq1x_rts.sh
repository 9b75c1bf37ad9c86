#!/usr/bin/env bash
# KQ 1.x's only flow control is RTS. Over RFC 2217 with modem lines a
# binary download from kq9sim --1x reaches the file byte for byte with no
# "Buffer overflow": KQ 1.19 at 115200, from a command file and with its
# answers typed late; the bytes on their way when RTS goes off wait. The
# memory is loaded first by pyserial's RFC 2217 client.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
py=/usr/bin/python3
$py -c 'import serial.rfc2217' 2>/dev/null || lacking "python3-serial is missing" || exit 0
cd "$work"
head -c 16384 /dev/urandom >data.bin
net_sim --1x --rfc2217 0 --log sim.log
cat >load.py <<'PY'
import sys, time, serial
s = serial.serial_for_url("rfc2217://127.0.0.1:" + sys.argv[1], baudrate=115200, timeout=0.2)
got = b""
def until(want, limit=30):
    global got
    end = time.time() + limit
    while want not in got and time.time() < end:
        got += s.read(4096)
    if want not in got:
        print("FAIL: no %r in %r" % (want, got[-200:])); sys.exit(1)
    got = got[got.index(want) + len(want):]
s.write(b" ")
until(b">")
s.write(b"P\r")
until(b"P\r\n")
data = open(sys.argv[2], "rb").read()
for i in range(0, len(data), 16):
    s.write(data[i:i + 16].hex().upper().encode() + b"\r\n")
s.write(b"\x1a")
until(b"Loaded 16384 bytes at 0000-3FFF.")
until(b">")
s.close()
PY
$py load.py "$sim_port" data.bin || fail "the memory could not be loaded"
url=rfc2217://127.0.0.1:$sim_port

# KQ 1.19 at 115200 from a command file: 16 KiB.
printf 'RH 0,3FFF\r\nB\rback.bin\r' >cmds.txt
KQ_COM1=$url timeout 120 "$build/kq119" 1 -b115200 cmds.txt </dev/null >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat -v out.txt err.txt; fail "kq119: status $status"; }
grep -a "overflow" out.txt && fail "kq119: the ring overflowed"
cmp data.bin BACK.BIN || { ls -l BACK.BIN; fail "kq119: the download differs"; }
grep -q -- "--   RTS off" sim.log || fail "kq119: RTS never went off (the test shows nothing)"
echo "ok: kq119 at 115200 over RFC 2217: 16384 bytes, RTS held the device"

# KQ 1.19 with its answers typed two seconds late: it reads nothing from
# the line while it asks, so the device is held from the 97th byte on for
# all that time.
rm -f BACK.BIN out.txt
mkfifo keys
(
  exec 3>keys
  kq_poll 60 grep -q ">" out.txt || exit 1
  printf 'RH 0,FFF\r' >&3
  kq_poll 60 grep -q "Binary file or Hex file" out.txt || exit 1
  sleep 2
  printf 'B\rback.bin\r' >&3
  kq_poll 60 eval '[ "$(grep -a -o ">" out.txt | wc -l)" -ge 2 ]'
  printf '\x04' >&3
) &
typist=$!
KQ_COM1=$url timeout 120 "$build/kq119" 1 -b115200 <keys >out.txt 2>err.txt
status=$?
wait $typist
[ "$status" = 0 ] || { cat -v out.txt err.txt; fail "kq119 typed: status $status"; }
grep -a "overflow" out.txt && fail "kq119 typed: the ring overflowed"
head -c 4096 data.bin >want.bin
cmp want.bin BACK.BIN || { ls -l BACK.BIN; cat -v out.txt; fail "kq119 typed: the download differs"; }
echo "ok: kq119 answering late over RFC 2217: 4096 bytes, RTS held the device"
