#!/usr/bin/env bash
# SIGTERM or SIGHUP (a closed terminal) in the middle of a hex download from
# kq9sim: KQ 2.05a and KQ 1.19 end in good order (status 128 + the signal)
# and the file holds what came, where KQ 2.05a's held nothing (it writes a
# block at a time) and the 1.x line's lost what still waited in its ring.
#   bash kq_download_signal.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
cd "$work"
py=/usr/bin/python3
sim1x=
trap '[ -n "$sim1x" ] && { kill "$sim1x" 2>/dev/null; wait "$sim1x" 2>/dev/null; }; kq_cleanup' EXIT
kq_sim --log "$work/sim.log" || exit 1
"$build/kq9sim" --1x --log "$work/sim1x.log" "$work/link1x" >sim1x.out 2>&1 &
sim1x=$!
kq_poll 60 test -e link1x || fail "kq9sim --1x did not make its link"
printf 'RH 0,FFFF\r\nh\r\nout.hex\r\nQ\r\n' >sig.txt
for prog in kq kq119; do
  for sig in TERM HUP; do
    log=sim.log port=$link
    [ $prog = kq119 ] && log=sim1x.log port=$work/link1x
    off=$(stat -c %s $log)   # the run's part of the transcript starts here
    # The KQ-9's lines since this run's command went out (its CR), less the
    # echo: a simulator may still have been sending the last run's download
    # when this KQ came.
    since() { tail -c +$((off + 1)) $log | sed -n '/^PC .*\\r/,$p' | grep -a '^KQ-9' | grep -av 'RH\|,'; }
    rm -f out.hex OUT.HEX
    KQ_COM1=$port "$build/$prog" 1 -b9600 sig.txt </dev/null >kq.out 2>kq.err &
    kq=$!
    kq_poll 60 eval "since | grep -aq FFFFFFFFFFFFFFFF" || { kill "$kq"; cat kq.err; fail "$prog SIG$sig: no download"; }
    sleep 0.6   # some hundred bytes at 9600 baud, less than a block
    kill -"$sig" "$kq"
    wait "$kq"
    status=$?
    want=$(( 128 + $(kill -l "$sig") ))
    [ "$status" = "$want" ] || { cat kq.err; fail "$prog SIG$sig: status $status, not $want"; }
    f=$(ls | grep -ix out.hex | head -1)
    [ -n "$f" ] || fail "$prog SIG$sig: no file"
    # What the simulator had sent of the data (its lines of digits) against
    # what the file holds. Not all may have reached KQ: some wait in the
    # pseudo-terminal (with KQ 1.x those held while its ring was full, RTS
    # off, before the receive began), so at least half, and never nothing.
    # The bytes KQ holds at the end are all kept: Ends.DownloadTailReachesTheFile
    # and signal_in_a_receive_keeps_what_arrived count them exactly.
    sent=$(since | tr -cd 'F' | wc -c)
    got=$(tr -cd 'F' <"$f" | wc -c)
    [ "$got" -gt 0 ] && [ $((2 * got)) -ge "$sent" ] || fail "$prog SIG$sig: $got of the $sent digits sent are in the file"
    $py -c 'import sys; d = open(sys.argv[1], "rb").read(); line = b"F" * 32 + b"\r\n"
sys.exit(0 if (line * (len(d) // len(line) + 1)).startswith(d) else 1)' "$f" ||
      fail "$prog SIG$sig: the file is not what was sent"
    echo "ok: $prog, SIG$sig in a hex download: $got of the $sent digits sent are in the file"
  done
done

# --- KQ 2.05a in a terminal (tmux) running the same download from its
# command file. The terminal closes (tmux's server killed: the pane hangs
# up, its input ends and SIGHUP comes, in either order), or the screen is
# paused first (Ctrl-S: KQ waits for the key that ends the pause) and then
# SIGTERM comes or the terminal closes: KQ ends in good order at once and
# the file holds what came.
if has_tool tmux tmux; then
  log=sim.log
  for how in close pause-term pause-close; do
    off=$(stat -c %s $log)
    since() { tail -c +$((off + 1)) $log | sed -n '/^PC .*\\r/,$p' | grep -a '^KQ-9' | grep -av 'RH\|,'; }
    rm -f out.hex status
    sock=kq_hup_$$_$how
    tmux_sock=$sock   # kq_cleanup ends the server on a failure
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 \
      "cd $work; env KQ_COM1=$link $build/kq 1 -b9600 sig.txt; echo \$? >status; sleep 600" || fail "tmux did not start"
    sh=$(tmux -L "$sock" list-panes -F '#{pane_pid}')
    kq_poll 60 eval "since | grep -aq FFFFFFFFFFFFFFFF" || { tmux -L "$sock" kill-server; fail "$how: no download"; }
    kq=$(cat /proc/"$sh"/task/*/children | tr ' ' '\n' | grep -m1 .)
    sleep 0.6
    if [ "$how" != close ]; then
      tmux -L "$sock" send-keys C-s
      kq_poll 60 eval "tmux -L $sock capture-pane -p | grep -q 'Pause'" || { tmux -L "$sock" kill-server; fail "$how: no *Pause*"; }
    fi
    sent=$(since | tr -cd 'F' | wc -c)   # by the time the terminal closes or the signal comes
    if [ "$how" = pause-term ]; then
      kill -TERM "$kq"
      kq_poll 10 test -s status || { tmux -L "$sock" kill-server; fail "$how: KQ still running 10 s after SIGTERM"; }
      [ "$(cat status)" = 143 ] || fail "$how: status $(cat status), not 143"
      tmux -L "$sock" kill-server
    else
      tmux -L "$sock" kill-server
      kq_poll 10 bash -c "! kill -0 $kq 2>/dev/null" || fail "$how: KQ still running 10 s after its terminal closed"
    fi
    [ -e out.hex ] || fail "$how: no file"
    got=$(tr -cd 'F' <out.hex | wc -c)
    [ "$got" -gt 0 ] && [ $((2 * got)) -ge "$sent" ] || fail "$how: $got of the $sent digits sent are in the file"
    echo "ok: kq, $how in a hex download: $got of the $sent digits sent are in the file"
  done
fi
