#!/usr/bin/env bash
# Benchmark: a 64 KiB binary upload (P) and download (RH) through kq9sim at
# 38400 baud, each timed from KQ's start to its end and set against the
# line-rate time of the bytes on the wire (ten bit times a byte), and the
# processor time KQ took (user and system, all threads) as a share of one
# core over the run. Targets: at most 1.02 times the line-rate time, under
# 2 % of a core.
#   bash bench/kq_transfer.sh [BUILD_DIR]     (default build-bench)
# KQ_BENCH_LINE=rfc2217 or tcp: through the simulator serving on the network.
set -euo pipefail
. "$(dirname "$0")/kq_lib.bash"
bench_sim kq_bench "${1:-}" --baud 38400
cd "$work"
head -c 65536 /dev/urandom >data.bin

now() { date +%s%N; }
run() {   # run NAME: sends cmds.txt, prints the seconds it took; NAME.cpu gets the CPU seconds
  local t0 t1
  t0=$(now)
  KQ_COM1=$link /usr/bin/time -f "%U %S" -o "$1.cpu" "$build/kq" 1 -b38400 cmds.txt </dev/null >/dev/null 2>"$1.err" || {
    cat "$1.err" >&2
    exit 1
  }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# Upload: 16 bytes a line, 32 digits and CR LF; then Ctrl-Z.
printf 'P\r\nb\r\ndata.bin\r\nQ\r\n' >cmds.txt
up_s=$(run up)
up_bytes=$((65536 * 2 + 4096 * 2 + 1))
# Download: stored as a hex file, so the file holds exactly what came over
# the line before the Ctrl-D.
printf 'RH\r\nh\r\nback.hex\r\nQ\r\n' >cmds.txt
down_s=$(run down)
down_bytes=$(($(stat -c %s back.hex) + 1))

report() {   # report NAME SECONDS BYTES [CPU_FILE]
  local cpu=""
  [ -n "${4:-}" ] && cpu=$(awk -v s="$2" '{ printf "  cpu %.3f s = %.2f%% of a core", $1 + $2, ($1 + $2) * 100 / s }' "$4")
  awk -v n="$1" -v s="$2" -v b="$3" -v c="$cpu" 'BEGIN {
    line = b * 10 / 38400
    printf "%-9s %7d bytes  %7.3f s  line-rate %7.3f s  ratio %.3f%s\n", n, b, s, line, s / line, c }'
}
report upload "$up_s" "$up_bytes" up.cpu
report download "$down_s" "$down_bytes" down.cpu
report both "$(awk -v a="$up_s" -v b="$down_s" 'BEGIN { print a + b }')" $((up_bytes + down_bytes))
