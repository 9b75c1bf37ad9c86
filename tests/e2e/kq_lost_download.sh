#!/usr/bin/env bash
# A download that cannot be written (disk full, a file that cannot be made),
# an upload whose file cannot be opened or read, or a command file that is
# not there, run from a script, with no screen to show the message: the
# message comes on standard error and KQ ends with status 1, so the script
# learns that the KQ-9 or the file did not get what was meant.
set -uo pipefail
. "$(dirname "$0")/kq_lib.bash"
kq_setup "$1"
kq_sim || exit 1
cd "$work"
head -c 3000 /dev/urandom >data.bin
printf 'P\r\nb\r\ndata.bin\r\nQ\r\n' >up.txt
KQ_COM1=$link timeout 120 "$build/kq" 1 -b38400 up.txt </dev/null >out.txt 2>err.txt ||
  { cat err.txt; fail "upload: status $?"; }
printf 'RH\r\nb\r\nback.bin\r\nQ\r\n' >down.txt
# fault NAME FAULT MESSAGE
lost() {
  ROMPAD_FAULT=$2 KQ_COM1=$link timeout 120 "$build/kq" 1 -b38400 down.txt </dev/null >out.txt 2>err.txt
  status=$?
  [ "$status" = 1 ] || { cat err.txt; fail "$1: status $status"; }
  grep -qF "$3" err.txt || { cat err.txt; fail "$1: no '$3' on standard error"; }
  echo "ok: $1: '$3', status 1"
}
lost "disk full" diskfull:0 "Cannot write file."
lost "short write" shortwrite:0 "Cannot write file."
lost "file not made" create:0 "Cannot create back.bin."
# An upload whose file is not there, or cannot be read, leaves the KQ-9
# with an empty or short file: the same.
printf 'P\r\nb\r\nnosuch.bin\r\nQ\r\n' >down.txt
lost "upload file not there" "" "Cannot open nosuch.bin."
printf 'P\r\nb\r\ndata.bin\r\nQ\r\n' >down.txt
lost "upload read error" read:0 "flread rtnd"
# A command file that is not there: none of its commands reached the KQ-9.
rm -f down.txt
lost "command file not there" "" "Cannot open down.txt."
printf 'RH\r\nb\r\nback.bin\r\nQ\r\n' >down.txt
# The same download with room ends well, with nothing on standard error.
KQ_COM1=$link timeout 120 "$build/kq" 1 -b38400 down.txt </dev/null >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat err.txt; fail "good download: status $status"; }
[ -s err.txt ] && { cat err.txt; fail "good download: messages on standard error"; }
cmp data.bin back.bin || fail "good download differs"
echo "ok: the download with room is whole, status 0"
