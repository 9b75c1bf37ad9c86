#!/usr/bin/env bash
# The window kit on a real terminal: the probe program in tmux under several
# TERM values. Keys must arrive as PC key codes, the screen must show the
# window, a small terminal gets a notice, and every way out (normal end,
# SIGTERM, SIGINT, SIGHUP, a crash, an abort) must leave the shell's terminal
# modes as they were.
set -u
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "${1:?build dir}" tests/winkit_probe
probe=$prog

# The key code on row 21 (capture-pane drops trailing blanks).
wait_code() { wait_match -E "code=$1( |\$)"; }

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
  tmux_start "$term" 80 25 "$work" || { fail "$term: no tmux"; continue; }
  before=$(shell_modes)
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
  after=$(shell_modes)
  [ -n "$before" ] && [ "$before" = "$after" ] || fail "$term: terminal modes changed: $before -> $after"
done

# Without colours: a monochrome display.
if tmux_start vt100 80 25 "$work" && run_probe vt100; then
  screen_text | grep -qF "keyprobe mode 7 mono" || fail "vt100: not monochrome"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "vt100: no clean exit"
fi

# NO_COLOR set, to anything (even empty), on a colour terminal: a monochrome
# display, and the pane holds no colour at all, only the monochrome
# attributes. Without it the same pane is in colour (so the check can fail).
for nc in "NO_COLOR=1" "NO_COLOR=" ""; do
  tmux_start tmux-256color 80 25 "$work" || { fail "$nc: no tmux"; continue; }
  tm send-keys -t main "clear; $nc $probe; echo EXIT=\$?" Enter
  wait_for "Press keys; q quits." || { fail "'$nc': probe did not start"; continue; }
  n=$(colour_params)
  if [ -n "$nc" ]; then
    screen_text | grep -qF "keyprobe mode 7 mono" || fail "'$nc': not monochrome"
    [ "$n" = 0 ] || fail "'$nc': $n colour attributes on the screen"
    tm capture-pane -e -p -t main | grep -qE $'\e\\[([0-9;]*;)?7(;[0-9;]*)?m' ||
      fail "'$nc': no reverse video"
  else
    screen_text | grep -qF "keyprobe mode 3 colour" || fail "no NO_COLOR: not colour"
    [ "$n" -gt 0 ] || fail "no NO_COLOR: no colour attributes on the screen"
  fi
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "'$nc': no clean exit"
done

# SIGTERM, SIGINT, SIGHUP, a crash and an abort give the terminal back. The
# probe runs under dash, which, unlike an interactive bash, puts back no tty
# modes of its own when a program dies; dash saves the modes right after.
for how in k i h c a; do
  tmux_start tmux-256color 80 25 "$work" || { fail "$how: no tmux"; continue; }
  before=$(shell_modes)
  rm -f "$work/after"
  tm send-keys -t main "clear; sh -c '$probe; stty -g > $work/after; echo AFTER_DONE'" Enter
  wait_for "Press keys; q quits." || { fail "$how: probe did not start"; continue; }
  tm send-keys -t main "$how"
  wait_match -E '^AFTER_DONE$' || { fail "$how: program did not end"; continue; }
  screen_text | grep -qF "Press keys; q quits." && fail "$how: the program's screen stayed"
  after=$(cat "$work/after" 2>/dev/null)
  [ -n "$before" ] && [ "$before" = "$after" ] || fail "$how: terminal modes changed: $before -> $after"
done

# Suspend and resume: the shell's screen in between, the program's after.
if tmux_start tmux-256color 80 25 "$work" && run_probe suspend; then
  tm send-keys -t main s
  wait_for "suspended" || fail "suspend did not show the shell"
  wait_for "Press keys; q quits." || fail "screen not back after suspend"
  tm send-keys -t main F4
  wait_code 318 || fail "keys after suspend"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "exit after suspend"
fi

# A small terminal gets a notice; grown to 80 x 25 the screen comes back.
if tmux_start tmux-256color 60 20 "$work"; then
  tm send-keys -t main "clear; $probe; echo EXIT=\$?" Enter
  wait_for "at least 80 x 24" || fail "no notice on a 60 x 20 terminal"
  tm resize-window -t main -x 80 -y 25 2>/dev/null || tm resize-pane -t main -x 80 -y 25
  wait_for "Press keys; q quits." || fail "screen not shown after growing"
  tm send-keys -t main F6
  wait_code 320 || fail "keys after resize"
  tm send-keys -t main q
  wait_for "EXIT=0" || fail "exit after resize"
fi

e2e_done winkit_presenter
