#!/usr/bin/env bash
# ./run called from another folder: the programs run in the caller's folder,
# so `./run FILE` loads and saves the caller's FILE and `./run kq ARGS` reads
# the caller's command files; a ./run with nothing to build says nothing of
# a build (ninja re-checking its globs is not a build).
set -u
src=$(cd "${2:?source dir}" && pwd)
. "$(dirname "$0")/lib_tmux.bash"
e2e_setup "$src/build" rompad
here=$work/caller
mkdir "$here"
cp "$src/examples/sample.hex" "$here/mine.hex"

# Whatever is left to build is built now, so the runs below find nothing to do.
"$src/run" --version >/dev/null 2>&1 </dev/null || fail "./run --version failed"

tmux_start tmux-256color 80 25 "$here" || exit 1

# At a terminal, with nothing to build: the program's output and nothing else.
tm send-keys -t main "clear; $src/run --version; echo EXIT=\$?" Enter
wait_match -E '^EXIT=[0-9]+$' || fail "./run --version did not end"
has_text "ROMPAD V1.4" || fail "./run --version: no version line"
has_text "./run:" && fail "./run said something of a build with nothing to build"

# ./run FILE: the caller's file is loaded, edited and saved in place.
tm send-keys -t main "clear; $src/run mine.hex; echo EXIT=\$?" Enter
wait_for "Input file name:  mine.hex" 120 || { fail "no load form"; e2e_done run_caller; }
tm send-keys -t main F9
wait_for "F1helpF2toggle radix" || fail "no editing screen after the load"
has_text "file does not exist" && fail "./run FILE looked for the file elsewhere"
has_text "File:  mine.hex" || fail "the status line does not name mine.hex"
tm send-keys -t main 4 1 F10
wait_for "(Exit, Save, Return-to-editing)" || fail "F10 shows no exit dialog"
tm send-keys -t main s Enter
wait_for "Output file name:  mine.hex" || { fail "no save form"; e2e_done run_caller; }
tm send-keys -t main F9
wait_for "file saved." || fail "the save did not report file saved."
tm send-keys -t main e Enter
wait_match -E '^EXIT=[0-9]+$' || fail "rompad did not end"
has_text "EXIT=0" || fail "./run FILE did not end with 0"
grep -q '^:1001000041' "$here/mine.hex" || fail "the edit is not in the caller's mine.hex"
[ -f "$here/mine.BAK" ] || fail "no backup beside the caller's file"
[ ! -e "$src/mine.hex" ] && [ ! -e "$src/mine.BAK" ] || fail "the save went into the checkout"

# ./run kq ARGS: a command file named relative to the caller's folder. The
# KQ-9's Q ends KQ with status 0; a file that cannot be opened gives 1.
printf 'V\r\nQ\r\n' >"$here/job.txt"
(cd "$here" && timeout 60 "$src/run" kq job.txt </dev/null >"$work/kq.out" 2>&1)
status=$?
[ "$status" = 0 ] || { cat "$work/kq.out"; fail "./run kq job.txt: status $status"; }
grep -q "Cannot open" "$work/kq.out" && fail "./run kq did not find the caller's job.txt"
[ ! -e "$src/job.txt" ] || fail "job.txt appeared in the checkout"

e2e_done run_caller
