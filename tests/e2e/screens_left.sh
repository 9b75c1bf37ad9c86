#!/usr/bin/env bash
# What the programs leave on the terminal when they end. KQ 2.05a's screen
# is the record of its session: its text stays on the terminal after a
# command file's run (sign-on, the KQ-9's answers, a "Cannot open" notice)
# and after SIGTERM. ROMPAD, a full-screen editor, takes its screen away
# with the alternate screen. NO_COLOR gives ROMPAD monochrome attributes.
set -u
src=$(cd "${2:?source dir}" && pwd)
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" kq
kq=$prog
bin=$(dirname "$kq")
sim=
trap '[ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }; tmux_stop; rm -rf "$work"' EXIT
"$bin/kq9sim" "$work/link" >"$work/sim.out" 2>&1 &
sim=$!
poll 20 test -e "$work/link" || { echo "kq9sim did not start"; cat "$work/sim.out"; exit 1; }
alt_on() { [ "$(tm display -p -t main '#{alternate_on}')" = 1 ]; }

# A command file, then one that is not there.
printf 'H\r\n' > "$work/job.txt"
tmux_start tmux-256color 80 25 "$work" || exit 1
tm send-keys -t main "clear; KQ_COM1=$work/link $kq 1 job.txt nofile.txt; echo EXIT=\$?" Enter
wait_match -E '^EXIT=[0-9]+$' 60 || { fail "kq did not end"; e2e_done screens_left; }
has_text "EXIT=1" || fail "kq with a command file that is not there: not status 1"
alt_on && fail "kq left the alternate screen on"
has_text "KQ-9 Universal Programmer" || fail "the sign-on is gone after kq ended"
wait_match -E '^>H$' 1 || fail "the command's echo is gone after kq ended"
has_text "this help" || fail "the KQ-9's answer is gone after kq ended"
has_text "Cannot open nofile.txt." || fail "the Cannot open notice is gone after kq ended"
# The text comes before the shell's line, in screen order.
notice=$(screen_text | grep -nF 'Cannot open' | cut -d: -f1)
shell_line=$(screen_text | grep -n '^EXIT=' | cut -d: -f1)
[ "${notice:-99}" -lt "${shell_line:-0}" ] || fail "the screen's text is out of order"

# Interactive, ended from outside by SIGTERM.
tmux_start tmux-256color 80 25 "$work" || exit 1
tm send-keys -t main "clear; KQ_COM1=$work/link $kq 1; echo EXIT=\$?" Enter
wait_for "KQ-9 Universal Programmer" 60 || { fail "kq did not start"; e2e_done screens_left; }
wait_match -E '^>' || fail "no prompt"
tm send-keys -t main "V"
wait_match -E '^>V' || fail "V not echoed"
shell=$(tm list-panes -t main -F '#{pane_pid}')
pid=$(cat /proc/"$shell"/task/*/children | tr ' ' '\n' | grep -m1 .)
kill -TERM "$pid"
wait_match -E '^EXIT=[0-9]+$' || { fail "kq did not end on SIGTERM"; e2e_done screens_left; }
alt_on && fail "SIGTERM: the alternate screen is still on"
has_text "KQ-9 Universal Programmer" || fail "SIGTERM: the sign-on is gone"
wait_match -E '^>V' 1 || fail "SIGTERM: the typed V is gone"

# ROMPAD takes its screen away; with NO_COLOR it shows no colour while it runs.
cp "$src/examples/sample.hex" "$work/sample.hex"
tmux_start tmux-256color 80 25 "$work" || exit 1
tm send-keys -t main "clear; NO_COLOR=1 $bin/rompad sample.hex; echo EXIT=\$?" Enter
wait_for "Input file name:  sample.hex" || { fail "no load form"; e2e_done screens_left; }
tm send-keys -t main F9
wait_for "F1helpF2toggle radix" || fail "no editing screen"
colours=$(colour_params)
[ "$colours" = 0 ] || fail "ROMPAD under NO_COLOR: $colours colour attributes"
tm send-keys -t main F10
wait_for "(Exit, Save, Return-to-editing)" || fail "no exit dialog"
tm send-keys -t main e Enter
wait_match -E '^EXIT=[0-9]+$' || { fail "rompad did not end"; e2e_done screens_left; }
lacks_text "F1helpF2toggle radix" || fail "ROMPAD's screen stayed on the terminal"
e2e_done screens_left
