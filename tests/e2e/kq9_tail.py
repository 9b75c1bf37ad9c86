#!/usr/bin/python3
# A stand-in KQ-9 for the end-to-end tests: it answers KQ's wake-up, waits
# for the command that asks for a binary download (RH) and sends the data
# (lines of hex digits) without the Ctrl-D, then goes away once the PC has
# read every byte: it closes its pseudo-terminal or its connection, or it
# leaves that to the test (touching DONE) when a server (ser2net) is between.
#   kq9_tail.py 205|1x pty LINK [DONE]     a pseudo-terminal; LINK names its far end
#   kq9_tail.py 205|1x tcp PORTFILE        raw TCP on a free port, written to PORTFILE
# The decoded bytes go to standard output first (what the file must hold).
import fcntl, os, socket, struct, sys, termios, time, tty

conv, how, where = sys.argv[1], sys.argv[2], sys.argv[3]
done_mark = sys.argv[4] if len(sys.argv) > 4 else None
rows = [bytes((r * 16 + c) & 0xFF for c in range(16)) for r in range(40)]
sys.stdout.buffer.write(b''.join(rows))
sys.stdout.flush()
data = b''.join(r.hex().upper().encode() + b'\r\n' for r in rows)

if how == 'pty':
    m, s = os.openpty()
    tty.setraw(s)
    try:
        os.unlink(where)
    except FileNotFoundError:
        pass
    os.symlink(os.ttyname(s), where)
    send = lambda b: os.write(m, b)
    recv = lambda: os.read(m, 256)
    queued = []
    def drained():   # the far end has read everything (once the bytes were there to read)
        q = struct.unpack('i', fcntl.ioctl(s, termios.FIONREAD, b'\0' * 4))[0]
        queued.append(q)
        return q == 0 and (max(queued) > 0 or len(queued) > 1000)
else:
    ls = socket.socket()
    ls.bind(('127.0.0.1', 0))
    ls.listen(1)
    with open(where + '.tmp', 'w') as f:
        f.write(str(ls.getsockname()[1]))
    os.rename(where + '.tmp', where)
    c, _ = ls.accept()
    send = c.sendall
    recv = lambda: c.recv(256)
    def drained():   # every byte sent has reached the far end's system
        q = struct.unpack('i', fcntl.ioctl(c.fileno(), termios.TIOCOUTQ, b'\0' * 4))[0]
        return q == 0

got = b''
def wait_for(*marks):
    global got
    while not any(k in got for k in marks):
        b = recv()
        if not b:
            sys.exit(3)
        got += b
    seen, got = got, b''
    return seen

if conv == '205':
    wait_for(b' ')
    send(b'KQ-9 stand-in\r\n>')
    wait_for(b'\x05')
    send(b'\x1bh' + data)
else:
    wait_for(b' ', b'\r')
    send(b'KQ-9 stand-in\r\n>')
    line = wait_for(b'\r')
    if b'SILENT' in line:   # KQ 1.05 sends it after the sign-on; a prompt follows
        send(b'\r\n>')
        line = b''
    if b'RH\r' not in line:
        wait_for(b'RH\r')
    send(b'RH\r\n')
    time.sleep(0.02)
    send(data)
while not drained():   # and at once away, while the last bytes are still on their way in
    time.sleep(0.001)
if done_mark:
    open(done_mark, 'w').close()
    time.sleep(60)   # the test ends what is between
os._exit(0)
