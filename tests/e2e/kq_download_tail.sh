#!/usr/bin/env bash
# The tail of a download reaches the file when the programmer goes away
# right after it: a stand-in KQ-9 (kq9_tail.py) sends a binary download
# without its Ctrl-D and then closes its pseudo-terminal, closes its TCP
# connection, or has the ser2net between it and KQ killed, each once every
# byte it sent has reached the PC. KQ 2.05a, KQ 1.19 and KQ 1.05 each end
# (the programmer is gone) with every decoded byte in the file.
#   bash kq_download_tail.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
need_tool socat socat
cd "$work"
py=/usr/bin/python3
peers=()
trap 'for p in "${peers[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; kq_cleanup' EXIT
printf 'RH\r\nb\r\nout.bin\r\n' >cmd205.txt
printf 'RH\r\nB\r\nout.bin\r\n' >cmd1x.txt

# check PROGRAM HOW: the file KQ wrote against what the stand-in sent.
check() {
  local f
  f=$(ls | grep -ix out.bin | head -1)
  [ -n "$f" ] || { cat -v kq.out kq.err; fail "$1 $2: no file"; }
  cmp "$f" want.bin || { cat -v kq.err; fail "$1 $2: $(stat -c %s "$f") of $(stat -c %s want.bin) bytes in the file"; }
  rm -f "$f"
  echo "ok: $1, $2: the $(stat -c %s want.bin) bytes that came are in the file"
}

# run PROGRAM PORT: KQ with its command file; the stand-in already waits.
run() {
  local conv=1x
  [ "$1" = kq ] && conv=205
  local fast=
  [ "$1" = kq105 ] && fast=-f1   # its DSR time-out (seconds) counted in half the polls
  KQ_COM1=$2 timeout 60 "$build/$1" 1 $fast "cmd$conv.txt" </dev/null >kq.out 2>kq.err
  status=$?
  [ "$status" = 124 ] && fail "$1: still running after 60 s"
}

for prog in kq kq119 kq105; do
  conv=1x
  [ $prog = kq ] && conv=205
  # --- the pseudo-terminal closes
  rm -f link
  $py "$here/kq9_tail.py" $conv pty "$work/link" >want.bin &
  peers+=($!)
  kq_poll 60 test -e link || fail "no stand-in"
  run $prog "$work/link"
  check $prog "pseudo-terminal closed"
  [ $prog = kq105 ] && continue   # one way is enough for the line that shares 1.19's code
  # --- the TCP connection closes
  rm -f port
  $py "$here/kq9_tail.py" $conv tcp "$work/port" >want.bin &
  peers+=($!)
  kq_poll 60 test -s port || fail "no stand-in on TCP"
  run $prog "tcp://127.0.0.1:$(cat port)"
  check $prog "connection closed"
done

# --- ser2net between them is killed (KQ 2.05a)
if has_tool ser2net ser2net; then
  rm -f link sent
  $py "$here/kq9_tail.py" 205 pty "$work/link" "$work/sent" >want.bin &
  peers+=($!)
  kq_poll 60 test -e link || fail "no stand-in"
  raw_port=$(free_port)
  cat >ser2net.yaml <<YAML
%YAML 1.1
---
connection: &kq9raw
    accepter: tcp,127.0.0.1,$raw_port
    connector: serialdev,$work/link,38400n81,local
YAML
  ser2net -n -u -P "$work/ser2net.pid" -c "$work/ser2net.yaml" >ser2net.out 2>&1 &
  ser2net_pid=$!
  peers+=($ser2net_pid)
  kq_poll 60 listening "$raw_port" || { cat ser2net.out; fail "ser2net did not listen"; }
  KQ_COM1=tcp://127.0.0.1:$raw_port timeout 60 "$build/kq" 1 cmd205.txt </dev/null >kq.out 2>kq.err &
  kq=$!
  kq_poll 60 test -e sent || { kill "$kq"; cat kq.err; fail "the stand-in's data did not go out"; }
  sleep 0.3   # for ser2net to pass on what it read
  kill -9 "$ser2net_pid"
  wait "$ser2net_pid" 2>/dev/null
  wait "$kq"
  [ "$?" = 124 ] && fail "kq: still running after 60 s"
  check kq "ser2net killed"
fi
