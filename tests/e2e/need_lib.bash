# Shared by the end-to-end tests (sourced; kq_lib.bash and lib_tmux.bash
# source it for theirs): what a test needs from the machine. Under CI
# (CI=true), where .ci/run has installed every peer, a missing one fails the
# test at once; elsewhere it is shown as skipped, and the test leaves out
# what needs it, or ends with status 0.

# lacking TEXT: what this machine lacks. Under CI "FAIL: TEXT" and exit 1;
# elsewhere "skip: TEXT" and status 1.
lacking() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1"
    exit 1
  fi
  echo "skip: $1"
  return 1
}

# has_tool COMMAND [PACKAGE]: status 0 when COMMAND is on PATH, else as
# lacking (the Debian package that has it named).
has_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  lacking "$1 missing${2:+ (Debian package $2)}"
}

# need_tool COMMAND [PACKAGE]: a tool the whole test needs; without it the
# test ends here (under CI it fails).
need_tool() { has_tool "$@" || exit 0; }
