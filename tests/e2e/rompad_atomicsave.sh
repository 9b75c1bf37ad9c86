#!/usr/bin/env bash
# The file under a save's name is always a whole file, the old one or the
# new one, whatever ends the save and whoever else saves it:
#  1. SIGKILL (strace delivers it as a chosen system call starts) in the
#     middle of the output, before its flush, before the backup's link and
#     rename, before the rename onto the name and before the folder's flush;
#     then a second save. With a backup and without.
#  2. Two saves of one file at once.
#  3. A file-size limit (ulimit -f): the save fails, nothing is lost.
#  4. --save /dev/stdout with standard output a file or a pipe, and a link
#     of one's own to /proc/self/fd/1: written as they are, the links kept.
set -u
src=${2:?source dir}
. "$(dirname "$0")/need_lib.bash"
build=$(cd "${1:?build dir}" && pwd)
rompad=$build/rompad
need_tool strace strace
# A sanitizer build's leak check cannot run under strace: the traced runs
# go without it.
untraced_leaks=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
work=$(mktemp -d /tmp/e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

for x in A B C; do head -c 6000000 /dev/urandom > $x.bin; done
echo older > older

# Which of the images (A, B, C, older) a file is; "torn" for none of them.
which_one() {
  local x
  for x in A B C; do cmp -s "$1" $x.bin && { echo $x; return; }; done
  cmp -s "$1" older && { echo older; return; }
  [ -e "$1" ] && echo torn || echo none
}
# The files besides the images and the two names, which may only be the
# unfinished files of a save (NAME.rompad-XXXXXX).
others() { LC_ALL=C ls | grep -vxE '[ABC]\.bin|older|ROM\.BIN|ROM\.BAK|err' | tr '\n' ' '; }
strays() { others | tr ' ' '\n' | grep -vE '^(ROM\.BIN|ROM\.BAK)\.rompad-[A-Za-z0-9]{6}$' | grep -v '^$'; }

# 1. SIGKILL at each point, with and without --backup, then a second save.
for bak in --backup ""; do
  for point in write:3 fsync:1 linkat:1 rename:1 rename:2 fsync:2; do
    sys=${point%:*}
    n=${point#*:}
    # Without a backup the one rename is the one onto the name.
    [ -z "$bak" ] && case $point in linkat:1 | rename:2) continue ;; esac
    what="SIGKILL at $sys #$n${bak:+ with $bak}"
    rm -f ROM.* err
    cp A.bin ROM.BIN
    cp older ROM.BAK
    # (In a shell of its own, which says nothing of the kill.)
    sh -c '"$@" 2>/dev/null </dev/null; echo $? > st' sh "${untraced_leaks[@]}" \
      strace -f -qq -o /dev/null -e trace="$sys" -e inject="$sys":signal=KILL:when="$n" \
      "$rompad" --load B.bin --type binary --save ROM.BIN --type binary $bak 2>/dev/null
    st=$(cat st)
    rm -f st
    [ "$st" = 137 ] || fail "$what: status $st: the save was not killed there"
    name=$(which_one ROM.BIN)
    back=$(which_one ROM.BAK)
    case "$bak:$name:$back" in
      --backup:A:older | --backup:A:A | --backup:B:A | :A:older | :B:older) ;;
      *) fail "$what: ROM.BIN is $name, ROM.BAK is $back" ;;
    esac
    [ -z "$(strays)" ] || fail "$what: files left: $(strays)"
    # The next save finds only whole files to back up.
    "$rompad" --load C.bin --type binary --save ROM.BIN --type binary $bak 2>err </dev/null ||
      fail "$what, saved again: status $? ($(cat err))"
    [ "$(which_one ROM.BIN)" = C ] || fail "$what, saved again: ROM.BIN is $(which_one ROM.BIN)"
    want=$back
    [ -n "$bak" ] && want=$name
    [ "$(which_one ROM.BAK)" = "$want" ] || fail "$what, saved again: ROM.BAK is $(which_one ROM.BAK), not $want"
  done
done

# 2. Two saves of one file at once, five times over; then the same with one
# of them failing (a full disk, both slowed down so that it fails after the
# other has finished): its failure touches nothing of the other's.
slowed() {
  "${untraced_leaks[@]}" strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter="$1" "${@:2}"
}
at_once() {
  local round=$1 fault=$2
  rm -f ROM.*
  cp A.bin ROM.BIN
  if [ -n "$fault" ]; then
    slowed 10000 "$rompad" --load B.bin --type binary --save ROM.BIN --type binary --backup 2>/dev/null </dev/null &
  else
    "$rompad" --load B.bin --type binary --save ROM.BIN --type binary --backup 2>/dev/null </dev/null &
  fi
  local one=$!
  if [ -n "$fault" ]; then
    ROMPAD_FAULT=$fault slowed 40000 \
      "$rompad" --load C.bin --type binary --save ROM.BIN --type binary --backup 2>/dev/null </dev/null &
  else
    "$rompad" --load C.bin --type binary --save ROM.BIN --type binary --backup 2>/dev/null </dev/null &
  fi
  local two=$!
  wait $one || fail "at once, round $round: the first save failed"
  if [ -n "$fault" ]; then
    wait $two && fail "at once, round $round: the save with $fault did not fail"
    [ "$(which_one ROM.BIN)" = B ] || fail "at once, round $round, one failing: ROM.BIN is $(which_one ROM.BIN)"
  else
    wait $two || fail "at once, round $round: the second save failed"
    case "$(which_one ROM.BIN)" in B | C) ;; *) fail "at once, round $round: ROM.BIN is $(which_one ROM.BIN)" ;; esac
  fi
  case "$(which_one ROM.BAK)" in A | B | C) ;; *) fail "at once, round $round: ROM.BAK is $(which_one ROM.BAK)" ;; esac
  [ -z "$(others)" ] || fail "at once, round $round: files left: $(others)"
}
for round in 1 2 3 4 5; do at_once $round ""; done
for round in 1 2; do at_once "$round (one failing)" diskfull:4; done

# 3. A file-size limit: the write past it fails the save, whether the
# output thread writes it (6 MB) or the save itself (the last block).
for limit in 2048 512; do
  rm -f ROM.*
  cp A.bin ROM.BIN
  cp older ROM.BAK
  (ulimit -f $limit && exec "$rompad" --load B.bin --type binary --range 0,"$(printf %X $((limit * 1024 + 99999)))" \
    --save ROM.BIN --type binary --backup 2>err </dev/null)
  st=$?
  [ "$st" = 1 ] || fail "ulimit -f $limit: status $st, not 1"
  grep -q "file not saved" err || fail "ulimit -f $limit: no report of the failed write: $(cat err)"
  [ "$(which_one ROM.BIN)" = A ] || fail "ulimit -f $limit: ROM.BIN is $(which_one ROM.BIN)"
  [ "$(which_one ROM.BAK)" = older ] || fail "ulimit -f $limit: ROM.BAK is $(which_one ROM.BAK)"
  [ -z "$(others)" ] || fail "ulimit -f $limit: files left: $(others)"
done

# 4. Standard output: written through, never replaced, no backup.
printf ':0400000001020304F2\n:00000001FF\n' > a.hex
ln -s /proc/self/fd/1 fd1
for to in /dev/stdout fd1; do
  rm -f out
  "$rompad" --load a.hex --save "$to" --type binary --backup > out 2>err </dev/null ||
    fail "$to into a file: status $? ($(cat err))"
  [ "$(od -An -tx1 out | tr -d ' ')" = 01020304 ] || fail "$to into a file: it holds $(od -An -tx1 out)"
  [ -s err ] && fail "$to into a file: said $(cat err)"
  got=$("$rompad" --load a.hex --save "$to" --type intel 2>err </dev/null | cat)
  [ "$got" = "$(printf ':0400000001020304F2\r\n:00000001FF\r')" ] || fail "$to into a pipe: $got ($(cat err))"
done
[ "$(readlink /dev/stdout)" = /proc/self/fd/1 ] || fail "/dev/stdout is no longer the link to /proc/self/fd/1"
[ "$(readlink fd1)" = /proc/self/fd/1 ] || fail "fd1 is no longer the link"
for x in /dev/stdout.BAK /dev/stdout.rompad-* fd1.BAK fd1.rompad-*; do
  [ -e "$x" ] && fail "$x made"
done

if [ "$fails" -ne 0 ]; then
  echo "rompad_atomicsave: $fails failures"
  exit 1
fi
echo "rompad_atomicsave: all passed"
