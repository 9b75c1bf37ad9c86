#!/usr/bin/env bash
# Benchmark: how late KQ's XOFF comes. A stand-in KQ-9 on a pseudo-terminal
# answers the wake-up, then, with KQ's screen paused (Ctrl-S, so nothing is
# read from the receive ring), sends at exactly the line rate (one byte every
# ten bit times) until it sees XOFF. The XOFF becomes due on the byte that
# brings the ring to its mark (6R/8 - 1: 47 for -r64, 191 for the default
# 256); the figure is how many bytes the stand-in had sent past that byte
# when the XOFF reached it. A key then ends the pause and the ring drains
# (XON) before the next run. Flow control is XON/XOFF only (-h8), so RTS
# does not hold the line. Target: the XOFF on the line within two character
# times of the end of the byte that crossed the mark, so at most 3 bytes past
# it (the stand-in starts the next byte while the XOFF is on its way), and
# no "losing characters" warning.
#   bash bench/kq_xoff.sh [BUILD_DIR] [RUNS]     (default build-bench, 5 runs)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build-bench}" && pwd)
runs=${2:-5}
work=$(mktemp -d "/tmp/kq_xoff.XXXXXX")
sock=kq_xoff_$$
trap 'tmux -L $sock kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

python3 - "$build/kq" "$work" "$sock" "$runs" <<'EOF'
import os, pty, select, subprocess, sys, time, tty

kq, work, sock, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
XON, XOFF = 0x11, 0x13

def tmux(*args):
    return subprocess.run(["tmux", "-L", sock, *args], capture_output=True, text=True).stdout

def read_all(fd, wait):
    """What the PC sent within wait seconds of quiet."""
    got = b""
    while True:
        r, _, _ = select.select([fd], [], [], wait)
        if not r:
            return got
        try:
            got += os.read(fd, 4096)
        except OSError:
            return got

def measure(baud, ring):
    master, slave = pty.openpty()
    tty.setraw(slave)
    link = os.path.join(work, "link")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    os.close(slave)
    opts = ["-h8", "-b%d" % baud] + (["-r%d" % ring] if ring != 256 else [])
    tmux("kill-server")
    tmux("-f", "/dev/null", "new-session", "-d", "-s", "kq", "-x", "80", "-y", "25",
         "exec env KQ_COM1=%s %s 1 %s" % (link, kq, " ".join(opts)))
    # The wake-up: a break (a NUL here), then a blank after 0.3 s.
    got = b""
    t_end = time.time() + 10
    while b" " not in got and time.time() < t_end:
        got += read_all(master, 0.5)
    if b" " not in got:
        sys.exit("KQ did not wake the stand-in up")
    os.write(master, b"KQ-9 stand-in\r\n>")
    time.sleep(0.5)
    char = 10.0 / baud
    mark = 6 * ring // 8 - 1
    late = []
    for _ in range(runs):
        tmux("send-keys", "-t", "kq", "C-s")
        time.sleep(0.3)
        read_all(master, 0.05)
        sent = 0
        seen = None
        t0 = time.perf_counter()
        limit = ring + 64  # well past a full ring: the XOFF is not coming
        while sent < limit:
            while time.perf_counter() < t0 + sent * char:
                pass
            # What the PC sent before this byte goes out.
            r, _, _ = select.select([master], [], [], 0)
            if r and XOFF in os.read(master, 256):
                seen = sent
                break
            os.write(master, b"a")
            sent += 1
        if seen is None:
            sys.exit("no XOFF after %d bytes (baud %d, ring %d)" % (sent, baud, ring))
        late.append(seen - mark)
        # End the pause; the ring drains and the XON comes.
        time.sleep(0.05)
        tmux("send-keys", "-t", "kq", "x")
        t_end = time.time() + 5
        got = b""
        while XON not in got and time.time() < t_end:
            got += read_all(master, 0.2)
        time.sleep(0.2)
    screen = tmux("capture-pane", "-p", "-t", "kq")
    lost = "losing characters" in screen
    tmux("kill-server")
    os.close(master)
    return late, lost

for baud in (38400, 9600):
    for ring in (64, 256):
        late, lost = measure(baud, ring)
        print("%5d baud  ring %3d  mark %3d  XOFF past the mark: min %d  max %d  mean %.1f bytes  (%s)%s"
              % (baud, ring, 6 * ring // 8 - 1, min(late), max(late), sum(late) / len(late),
                 " ".join(map(str, late)), "  characters lost" if lost else ""))
EOF
