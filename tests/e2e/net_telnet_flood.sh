#!/usr/bin/env bash
# KQ 2.05a through a hostile telnet hop in front of kq9sim --rfc2217 that
# floods telnet commands into the server's output: 64 KiB of IAC NOP at the
# sign-on, then a 64 KiB subnegotiation and more NOPs in the middle of a hex
# download. The commands cost no time the data can see: the command file
# finds its prompt (no "Cannot access programmer."), the download is whole
# (no "Not receiving any data..."), status 0.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/kq_lib.bash"
. "$here/net_lib.bash"
kq_setup "$1"
py=/usr/bin/python3
[ -x $py ] || lacking "python3 is missing" || exit 0
hop_pid=
trap '[ -n "$hop_pid" ] && kill $hop_pid 2>/dev/null; kq_cleanup' EXIT
cd "$work"
net_sim --rfc2217 0 --log sim.log
# What RH 0,FFF sends of an empty memory: 256 lines of 32 F's.
for i in $(seq 256); do printf 'FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n'; done >want.hex
printf 'RH 0,FFF\r\nh\r\nback.hex\r\nQ\r\n' >cmds.txt
n=0
for plan in "nop@0" "sb@2000 nop@5000"; do
  n=$((n + 1))
  rm -f back.hex hop.port
  # shellcheck disable=SC2086
  $py "$here/telnet_flood.py" hop.port "$sim_port" $plan 2>hop.err &
  hop_pid=$!
  kq_poll 60 test -s hop.port || { cat hop.err; fail "the hop did not listen"; }
  KQ_COM1=rfc2217://127.0.0.1:$(cat hop.port) timeout 120 "$build/kq" 1 -b38400 cmds.txt \
    </dev/null >out$n.txt 2>err$n.txt
  status=$?
  [ "$status" = 0 ] || { cat -v err$n.txt; fail "floods $plan: status $status"; }
  grep -q "Cannot access programmer\|Not receiving" err$n.txt && { cat err$n.txt; fail "floods $plan"; }
  cmp want.hex back.hex || { ls -l back.hex; fail "floods $plan: the download differs"; }
  wait $hop_pid 2>/dev/null
  hop_pid=
  echo "ok: floods $plan: the download is whole"
done
