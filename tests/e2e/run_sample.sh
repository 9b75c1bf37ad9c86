#!/usr/bin/env bash
# ./run with no argument opens the sample from a copy in a folder of its
# own: a save writes the copy, never examples/sample.hex, and ./run says
# where the saved copy is; a session that saves nothing leaves no folder.
set -u
src=$(cd "${2:?source dir}" && pwd)
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "$src/build" rompad
orig=$(sha256sum "$src/examples/sample.hex")

load_sample() {
  tm send-keys -t main "clear; TMPDIR=$work $src/run; echo EXIT=\$?" Enter
  wait_for "Input file name:  sample.hex" 120 || { fail "no load form"; e2e_done run_sample; }
  tm send-keys -t main F9
  wait_for "F1helpF2toggle radix" || fail "no editing screen after the load"
}
quit_rompad() {
  tm send-keys -t main F10
  wait_for "(Exit, Save, Return-to-editing)" || fail "F10 shows no exit dialog"
  tm send-keys -t main e Enter
  wait_match -E '^EXIT=[0-9]+$' || { fail "rompad did not end"; e2e_done run_sample; }
}

tmux_start tmux-256color 80 25 "$work" || exit 1

# A session that only looks: nothing is left behind.
load_sample
quit_rompad
has_text "EXIT=0" || fail "plain ./run did not end with 0"
[ -z "$(ls -A "$work")" ] || fail "a session without a save left $(ls -A "$work")"

# A session that saves: the copy holds the edit, the sample does not.
load_sample
tm send-keys -t main 4 1
tm send-keys -t main F10
wait_for "(Exit, Save, Return-to-editing)" || fail "F10 shows no exit dialog"
tm send-keys -t main s Enter
wait_for "Output file name:  sample.hex" || { fail "no save form"; e2e_done run_sample; }
tm send-keys -t main F9
wait_for "file saved." || fail "the save did not report file saved."
tm send-keys -t main e Enter
wait_match -E '^EXIT=[0-9]+$' || { fail "rompad did not end"; e2e_done run_sample; }
[ "$(sha256sum "$src/examples/sample.hex")" = "$orig" ] || fail "examples/sample.hex was written"
copy=$(ls -d "$work"/rompad-sample.* 2>/dev/null | head -1)
if [ -z "$copy" ] || [ ! -f "$copy/sample.hex" ]; then
  fail "no saved copy kept"
else
  has_text "./run: what ROMPAD saved is in $copy" || fail "./run does not say where the copy is"
  # The first data line of the sample (at 0x100) now starts with 41.
  grep -q '^:10010000' "$copy/sample.hex" || fail "the copy lost its data line at 0x100"
  grep '^:10010000' "$copy/sample.hex" | grep -q '^:1001000041' || fail "the edit is not in the copy"
fi
e2e_done run_sample
