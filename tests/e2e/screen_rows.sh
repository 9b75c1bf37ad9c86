#!/usr/bin/env bash
# ROMPAD and KQ on terminals of other sizes, in tmux. At 80 x 24 each shows
# its 25-row screen with one row folded away and every other row exactly as
# at 80 x 25: ROMPAD leaves out its function-key line, on the editing screen
# and in a form, which opens and closes as usual; KQ shows rows 0-23 until
# its screen is full and rows 1-24 from then on, as a 24-row terminal would.
# Below 24 rows both show the notice, cut to the width, and hold the keys
# typed meanwhile: they act only once the terminal is large enough again.
# A terminal without cursor addressing (TERM=dumb), like an unknown one, is
# refused with status 1, and KQ then never wakes the KQ-9.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" rompad
rompad=$prog
bin=$(dirname "$rompad")
sim=
trap '[ -n "$sim" ] && { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }; tmux_stop; rm -rf "$work"' EXIT
cp "$(dirname "$0")/../../examples/sample.hex" "$work/sample.hex"
"$bin/kq9sim" --log "$work/line.log" "$work/link" >"$work/sim.out" 2>&1 &
sim=$!
poll 20 test -e "$work/link" || { echo "kq9sim did not start"; cat "$work/sim.out"; exit 1; }
kq="KQ_COM1=$work/link $bin/kq 1"

# The pane as text, and with its attributes (tmux carries them on from one
# line to the next, so only the same rows from the top compare).
pane() { screen_text >"$1"; tm capture-pane -e -p -t main >"$1.attr"; }
resize() { tm resize-window -t main -x "$1" -y "$2" 2>/dev/null || tm resize-pane -t main -x "$1" -y "$2"; }

# ROMPAD's screens, with the same keys, at 25 rows and at 24: after the
# load, with the fill form open, after it closed.
rompad_screens() {
  tmux_start tmux-256color 80 "$1" "$work" || return 1
  tm send-keys -t main "clear; $rompad sample.hex; echo EXIT=\$?" Enter
  wait_for "Input file name:  sample.hex" || { fail "$1 rows: no load form"; return 1; }
  tm send-keys -t main F9
  wait_for "File:  sample.hex" || { fail "$1 rows: no editing screen"; return 1; }
  pane "$work/edit.$1"
  tm send-keys -t main F6
  wait_for "Fill at (hex) address:" || { fail "$1 rows: F6 opened no form"; return 1; }
  pane "$work/form.$1"
  tm send-keys -t main Escape
  wait_gone "Fill at (hex) address:" || { fail "$1 rows: the form did not close"; return 1; }
  pane "$work/back.$1"
  tm send-keys -t main F10
  wait_for "(Exit, Save, Return-to-editing)" || { fail "$1 rows: no exit dialog"; return 1; }
  tm send-keys -t main e Enter
  wait_match -E '^EXIT=0$' || fail "$1 rows: rompad did not end with 0"
}
if rompad_screens 25 && rompad_screens 24; then
  for s in edit form back; do
    [ "$(wc -l <"$work/$s.24")" = 24 ] || fail "rompad $s: the 24-row pane has $(wc -l <"$work/$s.24") rows"
    grep -q "F1help" "$work/$s.25" || fail "rompad $s: no function-key line at 25 rows"
    diff <(head -24 "$work/$s.25.attr") "$work/$s.24.attr" >"$work/diff" ||
      { cat -v "$work/diff"; fail "rompad $s: rows 0-23 differ at 24 rows"; }
  done
fi

# KQ's screens at 25 and 24 rows: the sign-on, then two helps, which fill
# more than the screen.
# N helps shown, and the prompt after the last as the last line.
helps_done() {
  local text
  text=$(screen_text)
  [ "$(grep -c 'H or ?          this help' <<<"$text")" = "$1" ] &&
    [ "$(sed '/^$/d' <<<"$text" | tail -1)" = ">" ]
}
kq_screens() {
  tmux_start tmux-256color 80 "$1" "$work" || return 1
  tm send-keys -t main "clear; $kq; echo EXIT=\$?" Enter
  wait_for "Type H for help." 60 || { fail "kq $1 rows: no sign-on"; return 1; }
  wait_match -E '^>$' || { fail "kq $1 rows: no prompt"; return 1; }
  pane "$work/kqstart.$1"
  tm send-keys -t main H Enter
  poll "$E2E_WAIT" helps_done 1 || { fail "kq $1 rows: no prompt after H"; return 1; }
  tm send-keys -t main H Enter
  poll "$E2E_WAIT" helps_done 2 || { fail "kq $1 rows: no prompt after the second H"; return 1; }
  pane "$work/kqfull.$1"
  tm send-keys -t main Q Enter
  wait_match -E '^EXIT=0$' 60 || fail "kq $1 rows: Q did not end it with 0"
}
if kq_screens 25 && kq_screens 24; then
  diff <(head -24 "$work/kqstart.25") "$work/kqstart.24" >"$work/diff" ||
    { cat "$work/diff"; fail "kq: at the start rows 0-23 differ at 24 rows"; }
  [ "$(wc -l <"$work/kqfull.25")" = 25 ] || fail "kq: the 25-row screen is not full"
  diff <(tail -n 24 "$work/kqfull.25") "$work/kqfull.24" >"$work/diff" ||
    { cat "$work/diff"; fail "kq: with a full screen rows 1-24 differ at 24 rows"; }
fi

# Below 24 rows: the notice, cut to the width; keys wait for a large enough
# terminal. F10, e, Enter typed at 80 x 23 must not end ROMPAD there.
notice="This program needs a terminal of at least 80 x 24;"
tmux_start tmux-256color 80 24 "$work" || exit 1
tm send-keys -t main "clear; $rompad; echo EXIT=\$?" Enter
wait_for "File:" || fail "rompad: no editing screen at 80 x 24"
resize 80 23
wait_for "$notice" || fail "rompad: no notice at 80 x 23"
tm send-keys -t main F10
tm send-keys -t main e Enter
sleep 1
has_text "EXIT=" && fail "rompad acted on keys typed while the notice showed"
has_text "$notice" || fail "rompad: the notice went"
resize 40 10
wait_for "${notice:0:40}" || fail "rompad: no notice at 40 x 10"
[ "$(screen_text | sed -n 1p)" = "${notice:0:40}" ] || fail "rompad: the notice is not cut to 40 columns"
resize 80 24
wait_match -E '^EXIT=0$' || fail "rompad: the held keys did not act once the terminal was 80 x 24"

# KQ: keys typed at 80 x 23 reach the KQ-9 only once the terminal has grown.
tmux_start tmux-256color 80 24 "$work" || exit 1
tm send-keys -t main "clear; $kq; echo EXIT=\$?" Enter
wait_match -E '^>$' 60 || fail "kq: no prompt at 80 x 24"
resize 80 23
wait_for "$notice" || fail "kq: no notice at 80 x 23"
tm send-keys -t main C
sleep 1
grep -q '^PC   "C' "$work/line.log" && fail "kq sent a key typed while the notice showed"
resize 80 24
wait_match -E '^>C$' || fail "kq: the held key did not reach the KQ-9 once the terminal was 80 x 24"
tm send-keys -t main Enter Q Enter
wait_match -E '^EXIT=0$' 60 || fail "kq: Q did not end it"

# Terminals that cannot show the screen: refused, status 1, and KQ has not
# sent the KQ-9 anything (its wake-up is the first thing on the line).
tmux_start tmux-256color 80 25 "$work" || exit 1
n=0
while read -r term want; do
  for p in rompad kq; do
    size=$(stat -c %s "$work/line.log")
    cmd="$rompad sample.hex"
    [ $p = kq ] && cmd=$kq
    # A marker of each run's own, so an earlier run's line cannot answer.
    n=$((n + 1))
    tm send-keys -t main "clear; TERM=$term $cmd; echo EXIT_$n=\$?" Enter
    wait_match -E "^EXIT_$n=[0-9]+\$" 60 || { fail "$p, TERM=$term: did not end"; continue; }
    has_text "Cannot use the terminal (TERM=$term)$want" || fail "$p, TERM=$term: no refusal"
    has_text "EXIT_$n=1" || fail "$p, TERM=$term: status not 1"
    tail -c +$((size + 1)) "$work/line.log" | grep -q '^PC ' &&
      fail "$p, TERM=$term: KQ sent the KQ-9 something"
  done
done <<'TABLE'
dumb : it has no cursor addressing.
kq9-no-such-terminal .
TABLE

e2e_done screen_rows
