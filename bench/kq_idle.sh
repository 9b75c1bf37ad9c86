#!/usr/bin/env bash
# Benchmark: processor time of an idle KQ session (in tmux, talking to
# kq9sim, nobody typing) over 10 seconds. Target: under 1% of one core.
#   bash bench/kq_idle.sh [BUILD_DIR]     (default build-bench)
# KQ_BENCH_LINE=rfc2217 or tcp: through the simulator serving on the network.
set -euo pipefail
. "$(dirname "$0")/kq_lib.bash"
bench_sim kq_idle "${1:-}"
tmux -L "$sock" -f /dev/null new-session -d -s kq -x 80 -y 25 "exec env KQ_COM1=$link $build/kq 1 -b38400"
pid=$(tmux -L "$sock" list-panes -t kq -F '#{pane_pid}')
sleep 2   # sign-on and prompt
t0=$(cpu_ns "$pid")
sleep 10
t1=$(cpu_ns "$pid")
awk -v d=$((t1 - t0)) 'BEGIN { printf "idle KQ session: %.1f ms on a processor in 10 s = %.3f%% of one core\n", d / 1e6, d / 1e8 }'
tmux -L "$sock" capture-pane -p -t kq | grep -q ">" || echo "(note: no prompt on the screen)"
