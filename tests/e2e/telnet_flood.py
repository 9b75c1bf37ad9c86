# A hostile telnet hop for the end-to-end tests: listens on a loopback
# port, passes one client through to an RFC 2217 server, and puts floods of
# telnet commands into what the server sends, each before the data byte at
# a given offset (between commands, never inside one).
#   telnet_flood.py PORTFILE SERVER_PORT KIND@OFFSET...
# KIND: nop (32768 IAC NOP, 64 KiB) or sb (one subnegotiation with a 64 KiB
# payload). The port it listens on is written to PORTFILE.
import socket
import sys
import threading

NOP = b"\xff\xf1" * 32768
SB = b"\xff\xfa\x2c" + b"x" * 65536 + b"\xff\xf0"


def floods():
    out = []
    for arg in sys.argv[3:]:
        kind, at = arg.split("@")
        out.append((int(at), NOP if kind == "nop" else SB))
    return sorted(out)


def client_to_server(c, s):
    try:
        while True:
            b = c.recv(65536)
            if not b:
                break
            s.sendall(b)
    except OSError:
        pass
    try:
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def server_to_client(s, c, plan):
    state = "data"  # data, iac, opt, sb, sbiac
    seen = 0  # data bytes passed on
    try:
        while True:
            b = s.recv(65536)
            if not b:
                break
            out = bytearray()
            for x in b:
                if state == "data":
                    if x == 255:
                        state = "iac"
                    else:
                        while plan and plan[0][0] <= seen:
                            out += plan.pop(0)[1]
                        seen += 1
                elif state == "iac":
                    if x == 255:
                        seen += 1
                        state = "data"
                    elif 251 <= x <= 254:
                        state = "opt"
                    elif x == 250:
                        state = "sb"
                    else:
                        state = "data"
                elif state == "opt":
                    state = "data"
                elif state == "sb":
                    state = "sbiac" if x == 255 else "sb"
                elif state == "sbiac":
                    state = "data" if x == 240 else "sb"
                out.append(x)
            c.sendall(bytes(out))
    except OSError:
        pass
    try:
        c.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def main():
    l = socket.socket()
    l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    l.bind(("127.0.0.1", 0))
    l.listen(1)
    with open(sys.argv[1] + ".new", "w") as f:
        f.write("%d\n" % l.getsockname()[1])
    import os
    os.rename(sys.argv[1] + ".new", sys.argv[1])
    c, _ = l.accept()
    s = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    t = threading.Thread(target=client_to_server, args=(c, s), daemon=True)
    t.start()
    server_to_client(s, c, floods())
    t.join(5)


main()
