# Shared by the commands_*.sh and transfer_*.sh end-to-end tests (sourced):
# rompad run from a shell in tmux at 80 x 25 (lib_tmux.bash starts the
# server), the screen polled for what a user would wait to see. The want*
# waits stop the test when they run out (30 s by default, E2E_WAIT), so the
# steps after them never act on a screen they did not expect.
#   ed_setup BUILD_DIR       sets build, rompad and work (the shell's folder)
: "${E2E_WAIT:=30}"
. "$(dirname "${BASH_SOURCE[0]}")/lib_tmux.bash"

ed_setup() {
  e2e_setup "$1" rompad
  build=$(cd "$1" && pwd)
  rompad=$prog
}

screen() { screen_text; }
# Screen row r (0 to 24), as the program numbers them.
row() { screen_text | sed -n "$(($1 + 1))p"; }
die() {
  echo "FAIL: $*" >&2
  echo "---- screen ----" >&2
  screen_text >&2 || true
  exit 1
}

has_re() { screen_text | grep -qE -- "$1"; }
row_starts() { case "$(row "$1")" in "$2"*) return 0 ;; esac; return 1; }
cursor_at() { [ "$(tm display -p -t main '#{cursor_x},#{cursor_y}')" = "$2,$1" ]; }

# Waits until the screen shows the text (fixed string).
want() { poll "$E2E_WAIT" has_text "$1" || die "never saw: $1"; }
# Waits until a screen line matches the extended regular expression.
want_re() { poll "$E2E_WAIT" has_re "$1" || die "never saw a line matching: $1"; }
# Waits until the text has gone from the screen.
want_gone() { poll "$E2E_WAIT" lacks_text "$1" || die "still shows: $1"; }
# Waits until screen row r starts with the text.
want_row() { poll "$E2E_WAIT" row_starts "$1" "$2" || die "row $1 never began with: $2"; }
# Waits until the hardware cursor stands at column c of row r.
want_cursor() { poll "$E2E_WAIT" cursor_at "$1" "$2" || die "cursor never at row $1 column $2"; }
keys() { tm send-keys -t main "$@"; }

# A plain shell at 80 x 25 in the work folder; its terminal modes are kept
# to compare after each run.
ed_shell() {
  tmux_start tmux-256color 80 25 "$work" || die "no tmux session"
  ed_modes_before=$(shell_modes) || die "no terminal modes"
}

# Runs rompad with the arguments from the shell; ed_ended waits for its end.
ed_run() {
  keys "clear; '$rompad' $*; echo EXIT=\$?" Enter
}
# Waits for rompad's end and checks its status and the terminal modes.
ed_ended() {
  want_re "^EXIT=[0-9]+$"
  local st
  st=$(screen_text | grep -oE '^EXIT=[0-9]+$' | tail -1)
  [ "$st" = "EXIT=$1" ] || die "rompad ended with ${st#EXIT=}, not $1"
  [ "$(shell_modes)" = "$ed_modes_before" ] || die "terminal modes not restored"
}
