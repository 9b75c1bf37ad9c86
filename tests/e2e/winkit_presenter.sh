#!/usr/bin/env bash
# The window kit on a real terminal: the probe program in tmux under several
# TERM values. Keys must arrive as PC key codes, the screen must show the
# window, a small terminal gets a notice, and every way out (normal end,
# SIGTERM, a crash) must leave the shell's terminal modes as they were.
set -u
build=${1:?build dir}
probe="$build/tests/winkit_probe"
[ -x "$probe" ] || { echo "no $probe"; exit 1; }
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

sock=""
shells=0
fails=0
tm() { tmux -L "$sock" "$@"; }
cleanup() { [ -n "$sock" ] && tm kill-server 2>/dev/null || true; }
trap cleanup EXIT

screen_text() { tm capture-pane -p -t main; }
# Waits until the pane matches (grep flag, pattern), up to 5 s.
wait_match() {
  for _ in $(seq 100); do
    screen_text | grep -q "$1" -- "$2" && return 0
    sleep 0.05
  done
  return 1
}
wait_for() { wait_match -F "$1"; }
# The key code on row 21 (capture-pane drops trailing blanks).
wait_code() { wait_match -E "code=$1( |\$)"; }
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
# The shell's own terminal modes, printed in a form easy to compare.
modes() {
  tm send-keys -t main "clear; stty -g | tr : ' ' | cut -d' ' -f1-4 | sed 's/^/MODES=/'" Enter
  wait_for "MODES=" || return 1
  screen_text | grep -o 'MODES=[0-9a-f ]*' | tail -1
}

start_shell() {
  cleanup
  shells=$((shells + 1))
  sock="winkit_e2e_$$_$shells"
  tm new-session -d -s main -x "${2:-80}" -y "${3:-25}" "env -i PATH=$PATH HOME=$HOME TERM=$1 LANG=C.UTF-8 bash --norc --noprofile"
  tm set -g -t main escape-time 0 >/dev/null 2>&1 || true
  sleep 0.3
}

run_probe() {
  tm send-keys -t main "clear; $probe; echo EXIT=\$?" Enter
  wait_for "Press keys; q quits." || { fail "probe did not start ($1)"; return 1; }
}

# key name for tmux, then the code the probe must show
keys=(
  F1 315 F2 316 F5 319 F9 323 F10 324
  Up 328 Down 336 Left 331 Right 333
  Home 327 End 335 PPage 329 NPage 337
  C-Home 375 C-End 373 C-PPage 388 C-NPage 374
  BTab 271 BSpace 8 Enter 13 Tab 9 C-a 1 C-@ 259 'C-\' 256
  S-F9 348 S-F10 349 M-1 315 M-0 324 M-p 370 Escape 27
)

for term in tmux-256color screen xterm-256color; do
  start_shell "$term"
  before=$(modes)
  run_probe "$term" || continue
  screen_text | grep -qF "╔══" || fail "$term: no double border"
  screen_text | grep -qF "keyprobe mode 3 colour" || fail "$term: not a colour display"
  [ "$(screen_text | sed -n 25p | cut -c80)" = "Z" ] || fail "$term: bottom right cell not drawn"
  [ "$(screen_text | sed -n 1p | cut -c1-8)" = "keyprobe" ] || fail "$term: screen scrolled"
  for ((i = 0; i < ${#keys[@]}; i += 2)); do
    k=${keys[i]}
    want=${keys[i + 1]}
    tm send-keys -t main -- "$k"
    if ! wait_code "$want"; then
      fail "$term: key $k gave '$(screen_text | grep -o 'code=[0-9]*')', want $want"
    fi
    # A different key in between, so the next check cannot pass on an old code.
    tm send-keys -t main x
    wait_code 120 || fail "$term: x after $k"
  done
  # ESC then a digit typed by hand, quickly: F3.
  tm send-keys -t main Escape 3
  wait_code 317 || fail "$term: ESC 3"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "$term: q did not end it"
  after=$(modes)
  [ "$before" = "$after" ] || fail "$term: terminal modes changed: $before -> $after"
done

# Without colours: a monochrome display.
start_shell vt100
run_probe vt100 && {
  screen_text | grep -qF "keyprobe mode 7 mono" || fail "vt100: not monochrome"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "vt100: no clean exit"
}

# SIGTERM, SIGINT, SIGHUP, a crash and an abort give the terminal back. The
# probe runs under dash, which, unlike an interactive bash, puts back no tty
# modes of its own when a program dies; dash reads the modes right after.
for how in k i h c a; do
  start_shell tmux-256color
  before=$(modes)
  tm send-keys -t main "clear; sh -c '$probe; stty -g | tr : \" \" | cut -d\" \" -f1-4 | sed s/^/AFTER=/'" Enter
  wait_for "Press keys; q quits." || { fail "$how: probe did not start"; continue; }
  tm send-keys -t main "$how"
  wait_for "AFTER=" || { fail "$how: program did not end"; continue; }
  screen_text | grep -qF "Press keys; q quits." && fail "$how: the program's screen stayed"
  after=$(screen_text | grep -o 'AFTER=[0-9a-f ]*' | tail -1)
  [ "${before#MODES=}" = "${after#AFTER=}" ] || fail "$how: terminal modes changed: $before -> $after"
done

# Suspend and resume: the shell's screen in between, the program's after.
start_shell tmux-256color
run_probe suspend && {
  tm send-keys -t main s
  wait_for "suspended" || fail "suspend did not show the shell"
  wait_for "Press keys; q quits." || fail "screen not back after suspend"
  tm send-keys -t main F4
  wait_code 318 || fail "keys after suspend"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "exit after suspend"
}

# A small terminal gets a notice; grown to 80 x 25 the screen comes back.
start_shell tmux-256color 60 20
tm send-keys -t main "clear; $probe; echo EXIT=\$?" Enter
wait_for "at least 80 x 25" || fail "no notice on a 60 x 20 terminal"
tm resize-window -t main -x 80 -y 25 2>/dev/null || tm resize-pane -t main -x 80 -y 25
wait_for "Press keys; q quits." || fail "screen not shown after growing"
tm send-keys -t main F6
wait_code 320 || fail "keys after resize"
tm send-keys -t main q
wait_for "EXIT=0" || fail "exit after resize"

if [ "$fails" -ne 0 ]; then
  echo "$fails failures"
  exit 1
fi
echo "all presenter checks passed"
