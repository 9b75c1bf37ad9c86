#!/usr/bin/env bash
# Loads and saves against objcopy and srec_cat on the same files, best of
# three runs each, with the ratios the targets ask for.
# Usage: bench/transfer.sh [BUILD_DIR]   (default build-bench; build it with
#        cmake --preset bench && cmake --build --preset bench)
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build-bench}" && pwd)"
for tool in objcopy srec_cat; do
  command -v "$tool" >/dev/null || { echo "$tool not installed" >&2; exit 1; }
done
work="$(mktemp -d "$src/.bench-transfer.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
export ROMPAD_MEMORY=${ROMPAD_MEMORY:-256M}

now() { date +%s.%N; }
# best SECONDS of three runs of a command
best() {
  local b=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(now); "$@" >/dev/null; t1=$(now)
    b=$(awk -v a="$t0" -v c="$t1" -v b="$b" 'BEGIN { d = c - a; if (b == "" || d < b) b = d; print b }')
  done
  echo "$b"
}
# best of three of our own timing (first field of the program's output)
ours() {
  local b=""
  for _ in 1 2 3; do
    local out
    out=$("$build/bench_transfer" "$@")
    b=$(awk -v d="${out%% *}" -v b="$b" 'BEGIN { if (b == "" || d < b) b = d; print b }')
  done
  echo "$b"
}
row() { awk -v n="$1" -v o="$2" -v t="$3" -v g="$4" 'BEGIN {
  printf "%-34s rompad %8.3f s   tool %8.3f s   ratio %5.2f  (target <= %s)\n", n, o, t, o / t, g }'; }

echo "making the files..."
head -c $((16 * 1024 * 1024)) /dev/urandom > big.bin
head -c $((1024 * 1024)) /dev/urandom > mid.bin
srec_cat big.bin -binary -o big.s37 -motorola -address-length=4 -line-length=46
srec_cat mid.bin -binary -o mid.hex -intel -address-length=3 -line-length=44

echo "== loading (16-byte records) into an empty buffer"
o=$(ours load big.s37 3); t=$(best objcopy -I srec -O binary big.s37 out.bin)
s=$(best srec_cat big.s37 -motorola -o out.bin -binary)
row "16 MiB S3 vs objcopy" "$o" "$t" 0.5
row "16 MiB S3 vs srec_cat" "$o" "$s" "-"
o=$(ours load mid.hex 2); t=$(best objcopy -I ihex -O binary mid.hex out.bin)
s=$(best srec_cat mid.hex -intel -o out.bin -binary)
row "1 MiB Intel vs objcopy" "$o" "$t" 0.5
row "1 MiB Intel vs srec_cat" "$o" "$s" "-"
read -r _ mem size < <("$build/bench_transfer" load big.s37 3)
awk -v m="$mem" -v s="$size" 'BEGIN { printf "buffer memory after the 16 MiB load: %.1f MiB for %.1f MiB of data (%.2fx), budget %s\n", m / 1048576, s / 1048576, m / s, ENVIRON["ROMPAD_MEMORY"] }'
read -r t mem _ < <(ROMPAD_MEMORY=8M "$build/bench_transfer" load big.s37 3)
awk -v t="$t" -v m="$mem" 'BEGIN { printf "the same load with ROMPAD_MEMORY=8M (spilling): %.3f s, %.1f MiB in use after it\n", t, m / 1048576 }'
mx=$( { /usr/bin/time -f "%M" "$build/bench_transfer" load big.s37 3 >/dev/null; } 2>&1 | tail -1 || true)
[ -n "$mx" ] && echo "peak resident size of that load: $((mx / 1024)) MiB"

echo "== saving"
o=$(ours save big.bin 3 out.s37); t=$(best objcopy -I binary -O srec --srec-forceS3 big.bin out.s37)
row "16 MiB as S3 vs objcopy" "$o" "$t" 0.5
o=$(ours save mid.bin 2 out.hex); t=$(best objcopy -I binary -O ihex mid.bin out.hex)
row "1 MiB as Intel vs objcopy" "$o" "$t" 0.5
o=$(ours save big.bin 1 even.bin 2); t=$(best srec_cat big.bin -binary -split 2 0 -o even.bin -binary)
row "16 MiB even bytes vs srec_cat" "$o" "$t" 0.1
