# Shared by the net_*.sh end-to-end tests (sourced after kq_lib.bash):
# free ports and kq9sim on the network.

# free_port: a TCP port on the loopback that nothing listens on now.
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# net_sim OPTIONS...: kq9sim serving on a free port (it picks one); sets
# sim_pid, sim_port and sim_out (its output). Each start writes a file of
# its own, so an earlier simulator's text is never read.
net_sim() {
  net_sims=$(( ${net_sims:-0} + 1 ))
  local out=$work/sim$net_sims.out
  "$build/kq9sim" "$@" >"$out" 2>&1 &
  sim_pid=$!
  kq_poll 60 grep -qs "serving .*:[0-9]*$" "$out" || { cat "$out"; fail "kq9sim did not listen"; }
  sim_port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$out")
  sim_out=$out
}

# ms_since START_NS: milliseconds since then.
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# listening PORT: something listens on the loopback TCP port (no connection
# is made: a probe would make a server open its device).
listening() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -q "^ *[0-9]*: [0-9A-F]*:$hex [0-9A-F]*:0000 0A" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
