# Shared by the commands_*.sh and transfer_*.sh end-to-end tests (sourced):
# rompad in a shell in a private tmux server at 80 x 25, the screen polled
# for what a user would wait to see. Every wait allows 30 s, so the tests
# hold on a slow machine and under the sanitizer build.
#   ed_setup BUILD_DIR       sets build, rompad, work (the shell's folder)
ed_setup() {
  build=$(cd "$1" && pwd)
  rompad="$build/rompad"
  [ -x "$rompad" ] || { echo "no $rompad"; exit 1; }
  command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
  work=$(mktemp -d /tmp/rompad-e2e-XXXXXX)
  ed_sock="edtmux_$$"
  trap ed_cleanup EXIT
}

ed_cleanup() {
  tmux -L "$ed_sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}

tm() { tmux -L "$ed_sock" "$@"; }
screen() { tm capture-pane -p -t main; }
# Screen row r (0 to 24), as the program numbers them.
row() { screen | sed -n "$(($1 + 1))p"; }
fail() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen >&2 2>/dev/null || true
  exit 1
}

ED_POLLS=${ED_POLLS:-600}   # 0.05 s each: 30 s
# Polls the command until it succeeds; else fails with the message.
wait_until() {
  local what=$1
  shift
  for _ in $(seq $ED_POLLS); do
    "$@" && return 0
    sleep 0.05
  done
  fail "$what"
}
shows() { screen | grep -qF -- "$1"; }
shows_re() { screen | grep -qE -- "$1"; }
hides() { ! shows "$1"; }
row_starts() { case "$(row "$1")" in "$2"*) return 0 ;; esac; return 1; }
cursor_at() { [ "$(tm display -p -t main '#{cursor_x},#{cursor_y}')" = "$2,$1" ]; }

# Waits until the screen shows the text (fixed string).
wait_for() { wait_until "never saw: $1" shows "$1"; }
# Waits until a screen line matches the extended regular expression.
wait_re() { wait_until "never saw a line matching: $1" shows_re "$1"; }
# Waits until the text has gone from the screen.
wait_gone() { wait_until "still shows: $1" hides "$1"; }
# Waits until screen row r starts with the text.
wait_row() { wait_until "row $1 never began with: $2" row_starts "$1" "$2"; }
# Waits until the hardware cursor stands at column c of row r.
wait_cursor() { wait_until "cursor never at row $1 column $2" cursor_at "$1" "$2"; }
keys() { tm send-keys -t main "$@"; }

# A plain shell at 80 x 25 in the work folder. A tmux server that starts
# while another one does can end at once; then it is started again.
ed_shell() {
  for _ in 1 2 3 4 5; do
    tm kill-server 2>/dev/null || true
    tm -f /dev/null new-session -d -s main -x 80 -y 25 -c "$work" \
      "env -i PATH=$PATH HOME=$HOME TERM=tmux-256color LANG=C.UTF-8 ${ED_ENV:-} bash --norc --noprofile" \
      2>/dev/null
    sleep 0.2
    tm has-session -t main 2>/dev/null && break
  done
  tm has-session -t main 2>/dev/null || fail "no tmux session"
  keys "PS1='$ '" Enter
  ed_modes_before=$(ed_modes)
}

# The shell's terminal modes (stty -g), read on the screen.
ed_modes() {
  keys "clear; stty -g | sed 's/^/MODES=/'" Enter
  wait_re '^MODES=[0-9a-f:]+$'
  screen | grep -oE '^MODES=[0-9a-f:]+$' | tail -1
}

# Runs rompad with the arguments from the shell; ed_ended waits for its end.
ed_run() {
  keys "clear; '$rompad' $*; echo EXIT=\$?" Enter
}
# Waits for rompad's end and checks its status and the terminal modes.
ed_ended() {
  wait_re "^EXIT=[0-9]+$"
  local st
  st=$(screen | grep -oE '^EXIT=[0-9]+$' | tail -1)
  [ "$st" = "EXIT=$1" ] || fail "rompad ended with ${st#EXIT=}, not $1"
  [ "$(ed_modes)" = "$ed_modes_before" ] || fail "terminal modes not restored"
}
