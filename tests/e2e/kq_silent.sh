#!/usr/bin/env bash
# With the simulator silent, KQ 1 con ends with "Cannot access programmer."
# and exit status 1.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim --silent || exit 1
start=$(date +%s%N)
KQ_COM1=$link timeout 30 "$build/kq" 1 -b9600 con </dev/null >"$work/out.txt" 2>"$work/err.txt"
status=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" = 1 ] || fail "status $status"
grep -qx "Cannot access programmer." "$work/err.txt" || { cat "$work/err.txt"; fail "message"; }
[ "$ms" -ge 2000 ] || fail "gave up after $ms ms, before 2 s of silence"
echo "ok: silent programmer, status 1 after $ms ms"
