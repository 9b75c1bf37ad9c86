#!/usr/bin/env bash
# Benchmark: processor time of idle KQ 1.05 and KQ 1.19 sessions (in tmux,
# talking to kq9sim --1x, nobody typing) over 10 seconds each, at the
# prompt and at a file question. Target: under 1% of one core.
#   bash bench/kq1x_idle.sh [BUILD_DIR]     (default build-bench)
set -euo pipefail
. "$(dirname "$0")/kq_lib.bash"
bench_sim kq1x_idle "${1:-}" --1x
measure() {
  local t0 t1
  t0=$(cpu_ns "$2")
  sleep 10
  t1=$(cpu_ns "$2")
  awk -v d=$((t1 - t0)) -v w="$1" \
    'BEGIN { printf "%s: %.1f ms on a processor in 10 s = %.3f%% of one core\n", w, d / 1e6, d / 1e8 }'
}
for v in 105 119; do
  tmux -L "$sock" -f /dev/null new-session -d -s kq -x 80 -y 25 "exec env KQ_COM1=$link $build/kq$v 1"
  pid=$(tmux -L "$sock" list-panes -t kq -F '#{pane_pid}')
  sleep 3  # sign-on and prompt
  tmux -L "$sock" capture-pane -p -t kq | grep -q "^>" || echo "(note: kq$v shows no prompt)"
  measure "kq$v idle at the prompt" "$pid"
  tmux -L "$sock" send-keys -t kq "P" Enter
  sleep 1
  tmux -L "$sock" capture-pane -p -t kq | grep -q "Hex file \[" || echo "(note: kq$v shows no question)"
  measure "kq$v idle at a file question" "$pid"
  tmux -L "$sock" send-keys -t kq Escape
  sleep 1
  tmux -L "$sock" send-keys -t kq C-@ 8
  sleep 1
  tmux -L "$sock" kill-server 2>/dev/null || true
done
