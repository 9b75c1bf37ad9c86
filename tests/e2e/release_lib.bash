# Shared by the install tests (sourced): the programs as they are installed
# and packaged come from the release preset, which has no test seams.

# release_build SRC: builds SRC/build-release where it is not up to date
# (under a lock: two test runs may ask at once) and prints its path. The
# build's output goes to standard error only when it fails.
release_build() {
  local src=$1 log jobs
  log=$(mktemp "${TMPDIR:-/tmp}/release_build.XXXXXX")
  jobs=$(nproc 2>/dev/null || echo 2)
  [ "$jobs" -le 8 ] || jobs=8
  mkdir -p "$src/build-release" || return 1
  if ! (cd "$src" && exec 9>"$src/build-release/.lock" && flock 9 &&
        cmake --preset release && cmake --build --preset release -j "$jobs") >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  echo "$src/build-release"
}
