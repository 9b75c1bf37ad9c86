# Shared by the end-to-end tests that drive a program in tmux (sourced; the
# name has no .sh, so CTest does not run it). Each test gets tmux servers of
# its own on private sockets; servers that die as they start (several
# starting at the same moment can all exit at once) are started again, and
# every wait polls the pane up to a generous time limit instead of sleeping
# a fixed time, so that a slow machine or a sanitizer build only makes the
# test slower.
#
#   e2e_setup BUILD_DIR PROGRAM         $prog (the built program), $work and
#                                       TMPDIR (a folder of the test's own)
#   tmux_start TERM [COLS ROWS [DIR]]   a fresh server with a plain bash
#   tm ARGS...                          tmux on the current server
#   screen_text                         the pane as text
#   wait_for TEXT [SECONDS]             until the pane holds TEXT (grep -F)
#   wait_match FLAG PATTERN [SECONDS]   until grep FLAG PATTERN matches
#   wait_gone TEXT [SECONDS]            until TEXT has left the pane
#   shell_modes                         the shell's terminal modes (stty -g)
#   fail MESSAGE                        count a failure, show the pane
#   e2e_done NAME                       the result line and exit status
# and need_lib.bash's checks of the peers a test needs.

: "${E2E_WAIT:=20}"
. "$(dirname "${BASH_SOURCE[0]}")/need_lib.bash"
tmux_sock=""
tmux_count=0
fails=0

tm() { tmux -L "$tmux_sock" "$@"; }

tmux_stop() {
  if [ -n "$tmux_sock" ]; then tm kill-server 2>/dev/null || true; fi
  tmux_sock=""
}

# Polls a command until it succeeds or the seconds (default E2E_WAIT) pass.
poll() {
  local secs=$1
  shift
  local end=$((SECONDS + secs))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}

screen_text() { tm capture-pane -p -t main 2>/dev/null; }
# How many colour parameters (30-38, 40-48, 90-97, 100-107) the SGR
# sequences on the screen hold.
colour_params() {
  tm capture-pane -e -p -t main | grep -oE $'\e\\[[0-9;]*m' | tr -d $'\e[m' | tr ';' '\n' |
    grep -cE '^(3[0-8]|4[0-8]|9[0-7]|10[0-7])$'
}

has_text() { screen_text | grep -qF -- "$1"; }
lacks_text() { ! screen_text | grep -qF -- "$1"; }
has_match() { screen_text | grep -q "$1" -- "$2"; }

wait_for() { poll "${2:-$E2E_WAIT}" has_text "$1"; }
wait_gone() { poll "${2:-$E2E_WAIT}" lacks_text "$1"; }
wait_match() { poll "${3:-$E2E_WAIT}" has_match "$1" "$2"; }

# A server with one window of COLS x ROWS running a bare bash in DIR. It
# counts as started once the shell has answered a command. No tmux
# configuration is read and the pane's command runs under /bin/sh, whatever
# the user's ~/.tmux.conf and login shell are; the pane's process is that
# bash itself (exec), whose children the tests look up. The sanitizer
# settings pass through; leaks are not looked for unless asked (a fatal end
# leaves the buffer to the system, as any exit does).
tmux_start() {
  local term=$1 cols=${2:-80} rows=${3:-25} dir=${4:-$PWD}
  local san="ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}"
  local try
  for try in 1 2 3 4 5 6; do
    tmux_stop
    tmux_count=$((tmux_count + 1))
    tmux_sock="e2e_$$_$tmux_count"
    if SHELL=/bin/sh tm -f /dev/null new-session -d -s main -x "$cols" -y "$rows" -c "$dir" \
      "exec env -i PATH=$PATH HOME=$HOME TMPDIR=${TMPDIR:-/tmp} TERM=$term LANG=C.UTF-8 $san bash --norc --noprofile" 2>/dev/null; then
      tm set -g escape-time 0 >/dev/null 2>&1 || true
      tm send-keys -t main "clear; echo READY_\$((6*7))" Enter 2>/dev/null
      if wait_for READY_42 10; then
        tm send-keys -t main clear Enter
        wait_gone READY_42 5
        return 0
      fi
    fi
    sleep "0.$try"
  done
  echo "tmux would not start"
  return 1
}

# The shell's terminal modes, as stty -g prints them (too long for one row
# of the pane, so they go through a file).
modes_count=0
shell_modes() {
  modes_count=$((modes_count + 1))
  local f
  f=$(mktemp /tmp/e2e_modes.XXXXXX)
  tm send-keys -t main "clear; stty -g > $f; echo MODES_DONE_$modes_count" Enter
  if ! wait_match -E "^MODES_DONE_$modes_count\$"; then
    rm -f "$f"
    return 1
  fi
  cat "$f"
  rm -f "$f"
}

fail() {
  echo "FAIL: $*"
  screen_text | sed 's/^/  | /'
  fails=$((fails + 1))
}

e2e_done() {
  if [ "$fails" -ne 0 ]; then
    echo "$1: $fails failures"
    exit 1
  fi
  echo "$1: all passed"
  exit 0
}

# The program under test, absolute, and a scratch folder removed at the end.
e2e_setup() {
  prog="$(cd "$1" && pwd)/$2"
  [ -x "$prog" ] || { echo "no $prog"; exit 1; }
  command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }
  work=$(mktemp -d /tmp/e2e-XXXXXX)
  # ROMPAD's private folder (recovery records, spill files) in a temporary
  # folder of the test's own, not the user's.
  e2e_tmp=$(mktemp -d /tmp/e2e-tmp-XXXXXX)
  export TMPDIR="$e2e_tmp"
  trap 'tmux_stop; rm -rf "$work" "$e2e_tmp"' EXIT
}

trap tmux_stop EXIT
