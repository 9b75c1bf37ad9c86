#!/usr/bin/env bash
# KQ 2.05a and KQ 1.19 reach the programmer through ser2net 4 (Debian's),
# started here with a generated configuration on free ports: a telnet
# (RFC 2217) accepter and a raw one, on one end of a socat pseudo-terminal
# pair whose other end kq9sim --device holds. Through each, a command file
# uploads a binary file with P and takes it back with RH: byte for byte the
# same, status 0. The pseudo-terminal has no modem lines, so the RFC 2217
# URL says ?nomodem.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
need_tool ser2net ser2net
need_tool socat socat
peers=()
trap 'for p in "${peers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; kq_cleanup' EXIT
cd "$work"
head -c 3000 /dev/urandom >data.bin

for prog in kq kq119; do
  conv=--205
  cmds='P\r\nb\r\ndata.bin\r\nRH\r\nb\r\nback.bin\r\nQ\r\n'
  back=back.bin
  if [ $prog = kq119 ]; then
    conv=--1x
    cmds='E\r\nP\r\nB\rdata.bin\rRH\r\nB\rback.bin\rE\r\n'
    back=BACK.BIN
  fi
  rm -f a b
  socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" 2>socat.err &
  peers+=($!)
  kq_poll 60 test -e "$work/b" || fail "socat made no pseudo-terminals"
  "$build/kq9sim" $conv --device "$work/b" --log sim.log >sim.out 2>&1 &
  sim_pid=$!
  telnet_port=$(free_port)
  raw_port=$(free_port)
  while [ "$raw_port" = "$telnet_port" ]; do raw_port=$(free_port); done
  cat >ser2net.yaml <<YAML
%YAML 1.1
---
connection: &kq9rfc2217
    accepter: telnet(rfc2217),tcp,127.0.0.1,$telnet_port
    connector: serialdev,$work/a,38400n81,local
connection: &kq9raw
    accepter: tcp,127.0.0.1,$raw_port
    connector: serialdev,$work/a,38400n81,local
YAML
  ser2net -n -u -P "$work/ser2net.pid" -c "$work/ser2net.yaml" >ser2net.out 2>&1 &
  ser2net_pid=$!
  peers+=($ser2net_pid)
  dev_a=$(readlink -f "$work/a")
  kq_poll 60 eval 'listening $raw_port && listening $telnet_port' ||
    { cat ser2net.out; fail "ser2net did not listen"; }
  for url in "rfc2217://127.0.0.1:$telnet_port?nomodem" "tcp://127.0.0.1:$raw_port"; do
    rm -f back.bin BACK.BIN
    printf "$cmds" >cmds.txt
    KQ_COM1=$url timeout 120 "$build/$prog" 1 cmds.txt </dev/null >out.txt 2>err.txt
    status=$?
    [ "$status" = 0 ] || { cat -v out.txt err.txt ser2net.out; fail "$prog via $url: status $status"; }
    cmp data.bin "$back" || { cat -v out.txt; fail "$prog via $url: download differs from upload"; }
    echo "ok: $prog through ser2net, $url: 3000 bytes up and back"
    # ser2net lets the device go a moment after the connection ends; the
    # next connection to it would find it still taken and be closed. Wait
    # until ser2net has closed it.
    kq_poll 60 eval '! ls -l /proc/$ser2net_pid/fd 2>/dev/null | grep -q -- "-> $dev_a\$"' ||
      fail "ser2net still holds $dev_a after the connection ended"
  done
  for p in "${peers[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  peers=()
  kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; sim_pid=
done
