# Sourced by ./run, ./test and .ci/run.
#   need_packages WHO PKG...
# Installs the Debian packages among PKG that are not installed: with
# apt-get as root, through sudo otherwise. When neither can be done it
# prints the one apt-get line to run and returns 1. On a system without
# dpkg it checks nothing (the build then says what it misses).

# What ./run needs to build the programs. What ./test needs is the need=(...)
# line of .ci/run, the one list CI installs.
KQ_RUN_PACKAGES=(cmake g++ ninja-build pkg-config libncurses-dev libgtest-dev)
kq_test_packages() {
  local line
  line=$(grep -m1 '^need=(' "$(dirname "${BASH_SOURCE[0]}")/run")
  local need=()
  eval "$line"
  KQ_TEST_PACKAGES=("${need[@]}")
}

need_packages() {
  local who=$1
  shift
  command -v dpkg-query >/dev/null 2>&1 || return 0
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  local as=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who: these Debian packages are missing; as root, run:" >&2
      echo "    $line" >&2
      return 1
    fi
    # sudo may ask for a password at a terminal; elsewhere it must not wait.
    if [ -t 0 ]; then as=(sudo); else as=(sudo -n); fi
    line="sudo sh -c '$line'"
  fi
  echo "$who: installing the Debian packages it needs: ${missing[*]}" >&2
  if "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2 &&
     "${as[@]}" env DEBIAN_FRONTEND=noninteractive \
       apt-get install -y -q --no-install-recommends "${missing[@]}" >&2; then
    return 0
  fi
  echo "$who: could not install them; run this, then $who again:" >&2
  echo "    $line" >&2
  return 1
}
