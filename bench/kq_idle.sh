#!/usr/bin/env bash
# Benchmark: processor time of an idle KQ session (in tmux, talking to
# kq9sim, nobody typing) over 10 seconds. Target: under 1% of one core.
#   bash bench/kq_idle.sh [BUILD_DIR]     (default build-bench)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build-bench}" && pwd)
work=$(mktemp -d /tmp/kq_idle.XXXXXX)
link=$work/link
sock=kq_idle_$$
"$build/kq9sim" "$link" >/dev/null 2>&1 &
sim=$!
trap 'tmux -L $sock kill-server 2>/dev/null || true; kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
tmux -L "$sock" -f /dev/null new-session -d -s kq -x 80 -y 25 "exec env KQ_COM1=$link $build/kq 1 -b38400"
pid=$(tmux -L "$sock" list-panes -t kq -F '#{pane_pid}')
sleep 2   # sign-on and prompt
# Nanoseconds on a processor, summed over KQ's threads (main loop and the
# machine model's device thread).
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f", s }'; }
t0=$(cpu_ns)
sleep 10
t1=$(cpu_ns)
awk -v d=$((t1 - t0)) 'BEGIN { printf "idle KQ session: %.1f ms on a processor in 10 s = %.3f%% of one core\n", d / 1e6, d / 1e8 }'
tmux -L "$sock" capture-pane -p -t kq | grep -q ">" || echo "(note: no prompt on the screen)"
