# Shared by the kq_*.sh end-to-end tests (sourced):
# a scratch folder, the simulator on a pseudo-terminal, clean-up on exit;
# the peers a test needs (need_lib.bash).
. "$(dirname "${BASH_SOURCE[0]}")/need_lib.bash"
kq_setup() {
  build=$(cd "$1" && pwd)
  work=$(mktemp -d /tmp/kq_e2e.XXXXXX)
  link=$work/link
  sim_pid=
  trap kq_cleanup EXIT
}

kq_cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  if [ -n "${tmux_sock:-}" ]; then tmux -L "$tmux_sock" kill-server 2>/dev/null || true; fi
  rm -rf "$work"
}

# kq_poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# (status 0) or SECONDS have passed (status 1). The waits are long on
# purpose: a slow machine or a sanitised build takes its time, and a run
# that works returns as soon as it sees what it waits for.
kq_poll() {
  local limit=$(( $1 * 10 ))
  shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# kq_sim [options]: starts build/kq9sim on $link and waits for the link.
kq_sim() {
  "$build/kq9sim" "$@" "$link" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  kq_poll 60 test -e "$link" && return 0
  echo "kq9sim did not make $link"; cat "$work/sim.out"; return 1
}

fail() { echo "FAIL: $*"; exit 1; }
