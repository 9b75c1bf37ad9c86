#!/usr/bin/env bash
# --help and --version of the five programs: status 0, the text on standard
# output, nothing on standard error (into a full disk: status 1 and the
# reason), and nothing else done: run without a
# terminal (a new session, input from /dev/null) in an empty folder, no file
# appears there (ROMPAD opens no file named --help, no spill file), and KQ
# does not open its port (a FIFO as COM1 would hold an open for ever).
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/cli_info.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/run"
mkfifo "$work/com1"
cd "$work/run"
# program  flag  a line the text must hold
while read -r prog flag want; do
  KQ_COM1=$work/com1 KQ_COM2= timeout 20 setsid "$build/$prog" "$flag" </dev/null >../out 2>../err
  status=$?
  [ "$status" = 0 ] || { cat ../out ../err; fail "$prog $flag: status $status"; }
  grep -qF -- "$want" ../out || { cat ../out; fail "$prog $flag: no \"$want\""; }
  [ ! -s ../err ] || { cat ../err; fail "$prog $flag: wrote to standard error"; }
  [ -z "$(ls -A .)" ] || { ls -la; fail "$prog $flag: left files"; }
  # Output that cannot be written fails the program, with the reason.
  KQ_COM1=$work/com1 KQ_COM2= timeout 20 setsid "$build/$prog" "$flag" </dev/null >/dev/full 2>../err
  status=$?
  [ "$status" = 1 ] || { cat ../err; fail "$prog $flag >/dev/full: status $status"; }
  grep -qF "$prog: $flag: failed to write standard output: No space left on device" ../err ||
    { cat ../err; fail "$prog $flag >/dev/full: no reason given"; }
  if [ "$flag" = --version ]; then
    grep -q '^kq9tools [0-9]' ../out || { cat ../out; fail "$prog --version: no build line"; }
  fi
  case "$prog:$flag" in
    kq:--help | kq1*:--help)
      grep -qF "COM1  $work/com1  (KQ_COM1)" ../out || { cat ../out; fail "$prog --help: no port map"; }
      grep -qF "COM2  none (KQ_COM2 is empty)" ../out || { cat ../out; fail "$prog --help: no port map"; } ;;
  esac
  echo "ok: $prog $flag"
done <<'TABLE'
rompad --help Usage: rompad [FILE]
rompad --version ROMPAD V1.4
kq --help KQ n [-ixx] [-byyyy] [-q] [-v] [file...]
kq --version KQ-9 Communication program, V2.05a
kq105 --help Useage:  KQ n [file ...]
kq105 --version KQ-9 Communications Program  V1.05
kq119 --help See manual for other options.
kq119 --version KQ-9 Communications Program  V1.19
kq9sim --help Usage: kq9sim [options] LINK
kq9sim --version kq9sim, a KQ-9 device programmer simulator V1.0
TABLE
