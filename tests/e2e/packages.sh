#!/usr/bin/env bash
# need_packages (.ci/packages.bash), the set-up step of ./run and ./test,
# against stand-ins for dpkg-query, apt-get, sudo and id on PATH: nothing
# done when all is installed; apt-get as root; sudo otherwise; and when
# neither can install, the one line to run and a failure.
set -u
src=$(cd "${2:?source dir}" && pwd)
work=$(mktemp -d /tmp/e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

bin=$work/bin
mkdir -p "$bin"
# dpkg-query: installed are the names listed in $work/installed.
cat > "$bin/dpkg-query" <<'X'
#!/bin/sh
p=$(eval echo \${$#})
grep -qx "$p" "$FAKE/installed" && printf 'install ok installed'
exit 0
X
# apt-get: logs its call (and who made it); install fails when asked.
cat > "$bin/apt-get" <<'X'
#!/bin/sh
echo "apt-get $* via=${VIA:-none}" >> "$FAKE/log"
[ "$1" = install ] && [ -e "$FAKE/aptfails" ] && exit 100
exit 0
X
cat > "$bin/id" <<'X'
#!/bin/sh
cat "$FAKE/uid"
X
cat > "$bin/sudo" <<'X'
#!/bin/sh
[ -e "$FAKE/sudofails" ] && { echo "sudo: a password is required" >&2; exit 1; }
[ "$1" = -n ] && shift
VIA=sudo exec "$@"
X
chmod +x "$bin"/*

# case NAME UID INSTALLED SUDO(yes/no/fails) APT(ok/fails) -> runs need_packages a b c
run_case() {
  rm -rf "$work/fake"
  mkdir -p "$work/fake"
  echo "$2" > "$work/fake/uid"
  printf '%s\n' $3 > "$work/fake/installed"
  [ "$4" = fails ] && touch "$work/fake/sudofails"
  [ "$5" = fails ] && touch "$work/fake/aptfails"
  local path=$bin:/usr/bin:/bin
  if [ "$4" = no ]; then
    # No sudo anywhere on PATH: the stand-ins and the few tools needed.
    path=$work/nosudo
    mkdir -p "$path"
    for t in dpkg-query apt-get id; do ln -sf "$bin/$t" "$path/$t"; done
    for t in bash sh grep cat env; do ln -sf "$(command -v $t)" "$path/$t"; done
  fi
  out=$(FAKE=$work/fake PATH=$path /bin/bash -c ". '$src/.ci/packages.bash'; need_packages ./who a b c" 2>&1 </dev/null)
  status=$?
  log=$(cat "$work/fake/log" 2>/dev/null)
}

run_case all-installed 1000 "a b c" yes ok
[ $status = 0 ] && [ -z "$out" ] && [ -z "$log" ] || fail "all installed: status $status, said '$out', ran '$log'"

run_case root 0 "b" yes ok
[ $status = 0 ] || fail "root: status $status"
echo "$log" | grep -q '^apt-get update' || fail "root: no apt-get update: $log"
echo "$log" | grep -qx 'apt-get install -y -q --no-install-recommends a c via=none' ||
  fail "root: not the missing packages, or through sudo: $log"
echo "$out" | grep -q '^./who: installing the Debian packages it needs: a c$' || fail "root: said '$out'"

run_case user-sudo 1000 "" yes ok
[ $status = 0 ] || fail "sudo: status $status"
echo "$log" | grep -qx 'apt-get install -y -q --no-install-recommends a b c via=sudo' ||
  fail "sudo: apt-get not run through sudo: $log"

run_case user-sudo-refused 1000 "a" fails ok
[ $status = 1 ] || fail "sudo refused: status $status"
[ -z "$log" ] || fail "sudo refused: apt-get ran: $log"
echo "$out" | grep -qxF "    sudo sh -c 'apt-get update && apt-get install -y --no-install-recommends b c'" ||
  fail "sudo refused: no line to run: '$out'"

run_case user-no-sudo 1000 "" no ok
[ $status = 1 ] || fail "no sudo: status $status"
[ -z "$log" ] || fail "no sudo: apt-get ran: $log"
echo "$out" | grep -qxF "    apt-get update && apt-get install -y --no-install-recommends a b c" ||
  fail "no sudo: no line to run: '$out'"

run_case root-apt-fails 0 "" yes fails
[ $status = 1 ] || fail "apt-get fails: status $status"
echo "$out" | grep -qxF "    apt-get update && apt-get install -y --no-install-recommends a b c" ||
  fail "apt-get fails: no line to run: '$out'"

if [ $fails -ne 0 ]; then echo "packages: $fails failures"; exit 1; fi
echo "packages: all passed"
