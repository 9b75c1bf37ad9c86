# Shared by the bench/kq*.sh benchmarks (sourced).

# bench_sim NAME BUILD_DIR [SIM_OPTIONS...]: the build (default build-bench)
# in build, a scratch folder /tmp/NAME.* in work, kq9sim on the
# pseudo-terminal link there (its process in sim), a tmux socket name in
# sock; the simulator, any tmux server on sock and the folder go on exit.
# With KQ_BENCH_LINE=rfc2217 (or tcp) the simulator serves on a loopback
# port instead and link is the KQ_COM1 value that reaches it.
bench_sim() {
  local name=$1
  src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=$(cd "${2:-$src/build-bench}" && pwd)
  shift 2
  work=$(mktemp -d "/tmp/$name.XXXXXX")
  link=$work/link
  sock=${name}_$$
  case "${KQ_BENCH_LINE:-}" in
    rfc2217) "$build/kq9sim" "$@" --rfc2217 0 >"$work/sim.out" 2>&1 & ;;
    tcp) "$build/kq9sim" "$@" --listen 0 >"$work/sim.out" 2>&1 & ;;
    *) "$build/kq9sim" "$@" "$link" >/dev/null 2>&1 & ;;
  esac
  sim=$!
  trap 'tmux -L $sock kill-server 2>/dev/null || true; kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
  if [ -n "${KQ_BENCH_LINE:-}" ]; then
    for _ in $(seq 100); do grep -qs ":[0-9]*$" "$work/sim.out" && break; sleep 0.05; done
    link=$KQ_BENCH_LINE://127.0.0.1:$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/sim.out")
    return
  fi
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
}

# cpu_ns PID: nanoseconds on a processor, summed over the process's threads
# (the program's main loop and the machine model's device thread).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
