#!/usr/bin/env bash
# Batch mode against the peers, whole processes side by side (hyperfine):
#   16 MiB S3 to binary and back, against objcopy (target <= 0.25 x);
#   16 MiB split into two halves in one call, against srec_cat's two -split
#   runs (target <= 0.05 x);
#   with --big: 1, 16 and 512 MiB Intel (04 records) to binary and back under
#   the default ROMPAD_MEMORY, against objcopy, with rompad's peak resident
#   size (target: within objcopy's time, under the budget + 32 MiB, linear).
# Usage: bench/batch.sh [--big] [BUILD_DIR]   (default build)
# The 512 MiB case needs about 4 GiB of free disk where the script runs.
set -euo pipefail
big=0
if [ "${1:-}" = "--big" ]; then big=1; shift; fi
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build}" && pwd)"
rompad="$build/rompad"
for t in hyperfine srec_cat objcopy /usr/bin/time; do
  command -v "$t" >/dev/null || { echo "bench/batch.sh: $t is needed" >&2; exit 1; }
done
work="$(mktemp -d "$src/.bench-batch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Mean seconds of the commands, one line each, from hyperfine's JSON.
means() {
  python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]: print(r["mean"])' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "== 16 MiB S3 <-> binary"
head -c $((16 * 1024 * 1024)) /dev/urandom > x.bin
objcopy -I binary -O srec --srec-forceS3 x.bin x.s37
hyperfine -N -w 2 -r 10 --export-json conv.json \
  "objcopy -I srec -O binary x.s37 o.bin" \
  "$rompad --load x.s37 --save r.bin --type binary" \
  "objcopy -I binary -O srec --srec-forceS3 x.bin o.s37" \
  "$rompad --load x.bin --type binary --save r.s37 --type motorola" | grep -E "Benchmark|Time"
mapfile -t m < <(means conv.json)
cmp -s o.bin r.bin || echo "MISMATCH: r.bin differs from objcopy's"
echo "S3 -> binary: $(ratio "${m[1]}" "${m[0]}") x objcopy (target <= 0.25)"
echo "binary -> S3: $(ratio "${m[3]}" "${m[2]}") x objcopy (target <= 0.25)"

echo "== 16 MiB into two halves"
hyperfine -N -w 1 -r 5 --export-json split.json \
  "sh -c 'srec_cat x.bin -binary -split 2 0 -o e.s37 && srec_cat x.bin -binary -split 2 1 -o o.s37'" \
  "$rompad --load x.bin --type binary --save re.s37 --type motorola --positions 1/2 --save ro.s37 --positions 2/2" \
  | grep -E "Benchmark|Time"
mapfile -t m < <(means split.json)
echo "halves: $(ratio "${m[1]}" "${m[0]}") x srec_cat (target <= 0.05)"

[ "$big" = 1 ] || exit 0

echo "== Intel (04 records) <-> binary, default ROMPAD_MEMORY"
df -h . | tail -1
for mib in 1 16 512; do
  rm -f y.* ckp/*
  head -c $((mib * 1024 * 1024)) /dev/urandom > y.bin
  objcopy -I binary -O ihex y.bin y.hex
  hyperfine -N -w 0 -r 3 --export-json big$mib.json \
    "objcopy -I ihex -O binary y.hex o.bin" \
    "$rompad --load y.hex --save r.bin --type binary" \
    "objcopy -I binary -O ihex y.bin o.hex" \
    "$rompad --load y.bin --type binary --save r.hex --type intel" | grep -E "Benchmark|Time"
  mapfile -t m < <(means big$mib.json)
  cmp -s o.bin r.bin || echo "MISMATCH: r.bin differs from objcopy's"
  rss1=$(/usr/bin/time -f %M "$rompad" --load y.hex --save r.bin --type binary 2>&1 >/dev/null | tail -1)
  rss2=$(/usr/bin/time -f %M "$rompad" --load y.bin --type binary --save r.hex --type intel 2>&1 >/dev/null | tail -1)
  echo "$mib MiB: hex->bin ${m[1]} s ($(ratio "${m[1]}" "${m[0]}") x objcopy), peak $((rss1 / 1024)) MiB;" \
       "bin->hex ${m[3]} s ($(ratio "${m[3]}" "${m[2]}") x objcopy), peak $((rss2 / 1024)) MiB;" \
       "per MiB $(ratio "${m[1]}" "$mib") s and $(ratio "${m[3]}" "$mib") s"
done
