#!/usr/bin/env bash
# Benchmark: KQ 1.05 and KQ 1.19 moving a binary file through kq9sim --1x,
# up (P, the file hex-encoded: 33 characters a 16-byte line) and down (RH
# into a hex file, which then holds exactly what came over the line before
# the Ctrl-D), at 9600 baud (1.05's fastest) and 19200 (1.19's default),
# 38400 and 115200 (1.19), 12 to 36 s of line time each. Each run is timed
# from the program's start to its end (the download's copy must equal the
# file); the time of a run that only signs on and ends is taken off, and
# what is left is set against the line-rate time of the bytes on the wire
# (ten bit times a byte). V1.05's upload includes the 0.3 s of silence it
# waits for after the file before its Ctrl-Z. Processor time (user and
# system, all threads) likewise: the run's less the sign-on run's, as a
# share of one core over the transfer's time. Targets: at most 1.02 times
# the line-rate time, under 1 % of a core.
#   bash bench/kq1x_transfer.sh [BUILD_DIR]     (default build-bench)
set -euo pipefail
. "$(dirname "$0")/kq_lib.bash"
bench_sim kq1x_transfer "${1:-}" --1x
cd "$work"

now() { date +%s%N; }
run() {   # run VARIANT RATE NAME: sends NAME.txt; prints the seconds it took; NAME.cpu gets the CPU seconds
  local t0 t1 opt=-b$2
  t0=$(now)
  KQ_COM1=$link cpu_run "$3.cpu" "$build/kq$1" 1 "$opt" "$3.txt" </dev/null >"$3.out" 2>"$3.err" || {
    cat -v "$3.out" "$3.err" >&2
    exit 1
  }
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

# cpu_run FILE COMMAND...: runs it; FILE gets its processor seconds (user
# plus system, all threads, to the microsecond).
cpu_run() {
  python3 -c 'import resource, subprocess, sys
r = subprocess.run(sys.argv[2:]).returncode
u = resource.getrusage(resource.RUSAGE_CHILDREN)
open(sys.argv[1], "w").write("%.6f\n" % (u.ru_utime + u.ru_stime))
sys.exit(r)' "$@"
}

report() {   # report NAME RATE SECONDS SIGNON_SECONDS BYTES CPU_FILE SIGNON_CPU_FILE
  awk -v n="$1" -v r="$2" -v s="$3" -v s0="$4" -v b="$5" -v cf="$6" -v cf0="$7" 'BEGIN {
    getline c < cf
    getline c0 < cf0
    line = b * 10 / r
    printf "%-16s %6d baud %7d bytes  %7.3f s  line-rate %7.3f s  ratio %.3f  cpu %.3f s = %.2f%% of a core\n",
      n, r, b, s - s0, line, (s - s0) / line, c - c0, (c - c0) * 100 / (s - s0) }'
}

for case in "105 9600 16384" "119 19200 16384" "119 38400 32768" "119 115200 65536"; do
  read -r v rate size <<<"$case"
  head -c "$size" /dev/urandom >data.bin
  rm -f BACK.HEX
  # Each run ends with a command the simulator answers at once, so the
  # upload's report is in before the program ends.
  printf 'Q\r\n' >signon.txt
  s0=$(run "$v" "$rate" signon)
  printf 'P\r\nB\rdata.bin\rQ\r\n' >up.txt
  up=$(run "$v" "$rate" up)
  # Digits and a CR for each 16 bytes, the last CR, the Ctrl-Z.
  report "kq$v upload" "$rate" "$up" "$s0" $((size / 16 * 33 + 2)) up.cpu signon.cpu
  printf 'RH 0,%X\r\nH\rback.hex\rQ\r\n' $((size - 1)) >down.txt
  down=$(run "$v" "$rate" down)
  # What came back is what went up.
  tr -d '\r\n\004' <BACK.HEX | xxd -r -p | cmp -s - data.bin ||
    { cat -v up.out down.out >&2; echo "kq$v: the download is not the upload" >&2; exit 1; }
  report "kq$v download" "$rate" "$down" "$s0" $(($(stat -c %s BACK.HEX) + 1)) down.cpu signon.cpu
done
