#!/usr/bin/env bash
# The printer echo into a named pipe whose reader goes away: KQ loses the
# printer's bytes (as a printer that is not there would) and goes on; it is
# not killed by SIGPIPE with the terminal left raw, the line not put back and
# its UUCP lock left behind. In tmux against the simulator, as a user would.
#   bash kq_printer_pipe.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
need_tool tmux tmux
kq_sim || exit 1
cd "$work"
reader=
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; kq_cleanup' EXIT
dev=$(readlink -f "$link")
name=${dev#/dev/}
lock=/run/lock/LCK..${name//\//_}
[ -d /run/lock ] || lock=/var/lock/LCK..${name//\//_}
mkfifo lpt.fifo
cat lpt.fifo >printed.txt &
reader=$!
tmux_sock=kq_lpt_$$
T() { tmux -L "$tmux_sock" "$@"; }
on_screen() { T capture-pane -p -t kq | grep -q -- "$1"; }
wait_for() { kq_poll 60 on_screen "$1" || { T capture-pane -p -t kq; fail "no '$1' on the screen"; }; }
SHELL=/bin/sh T -f /dev/null new-session -d -s kq -x 80 -y 25 \
  "cd $work; stty -g >before; KQ_LPT1=$work/lpt.fifo KQ_COM1=$link $build/kq 1 -b9600; echo \$? >status; stty -g >after; sleep 600" ||
  fail "tmux did not start"
wait_for "^>"
T send-keys -t kq C-p
T send-keys -t kq "H" Enter
wait_for "this help"
kq_poll 30 grep -q "this help" printed.txt || fail "the printer echo did not reach the pipe"
kill "$reader"
wait "$reader" 2>/dev/null
reader=
# The reader has gone: the echo of what follows is lost, the session goes on.
T send-keys -t kq "C" Enter
wait_for "^>C"
wait_for "Checksum"
T send-keys -t kq "Q" Enter
kq_poll 60 test -s after || { T capture-pane -p -t kq; fail "KQ did not end"; }
[ "$(cat status)" = 0 ] || fail "status $(cat status), not 0"
cmp -s before after || fail "terminal modes not restored"
[ -e "$lock" ] && fail "lock $lock left behind"
T kill-server
echo "ok: printer pipe without a reader: KQ goes on, ends with status 0"
