#!/usr/bin/env bash
# Benchmark: processor time of KQ from its start to the prompt (in tmux,
# talking to kq9sim at 38400 baud), summed over its threads, five runs.
# Target: under 50 ms.
#   bash bench/kq_start.sh [BUILD_DIR]     (default build-bench)
set -euo pipefail
. "$(dirname "$0")/kq_lib.bash"
bench_sim kq_start "${1:-}" --baud 38400
for run in 1 2 3 4 5; do
  tmux -L "$sock" -f /dev/null new-session -d -s kq -x 80 -y 25 "exec env KQ_COM1=$link $build/kq 1 -b38400"
  pid=$(tmux -L "$sock" list-panes -t kq -F '#{pane_pid}')
  t0=$(date +%s%N)
  for _ in $(seq 400); do
    tmux -L "$sock" capture-pane -p -t kq | grep -q "^>" && break
    sleep 0.01
  done
  ns=$(cpu_ns "$pid")
  t1=$(date +%s%N)
  awk -v n="$ns" -v r="$run" -v w=$((t1 - t0)) \
    'BEGIN { printf "start %d: %.1f ms on a processor to the prompt (%.0f ms on the clock)\n", r, n / 1e6, w / 1e6 }'
  tmux -L "$sock" kill-server 2>/dev/null || true
  sleep 0.3
done
