#!/usr/bin/env bash
# Spill of a 64 MiB buffer against cp of a 64 MiB file on the same disk;
# the best of five runs of each.
# Usage: bench/buffer_spill.sh [BUILD_DIR]   (default build-bench)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build-bench}" && pwd)"
work="$(mktemp -d "$src/.bench-spill.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((64 * 1024 * 1024)) /dev/urandom > src.bin
now() { date +%s.%N; }
cps=() spills=()
for i in 1 2 3 4 5; do
  rm -f dst.bin
  t0=$(now); cp src.bin dst.bin; t1=$(now)
  cps+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
  spills+=("$("$build/bench_buffer_spill" 64)")
done
printf '%s\n' "${cps[@]}" | sort -g | head -1 > cp.best
printf '%s\n' "${spills[@]}" | sort -g | head -1 > spill.best
awk -v c="$(cat cp.best)" -v s="$(cat spill.best)" 'BEGIN {
  printf "cp 64 MiB:    %.4f s\nspill 64 MiB: %.4f s\nratio:        %.2f (target <= 1.5)\n", c, s, s / c }'
