#!/usr/bin/env python3
"""A framebuffer protocol client written from the message table alone: connects to the server
on 127.0.0.1 at the port given as the first argument, authenticates with the session token
from ZURODO_TOKEN and checks the replies of a few requests. Exits 0 when every check holds."""

import os
import socket
import struct
import sys

MAGIC = 0x41FE
FBOPEN, FBREAD, FBWRITE, FBRMAP, FBWMAP = 1, 4, 5, 12, 13
DATA, RETURN, FBAUTH, NORETURN = 20, 21, 34, 100

failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def send(sock, mtype, body=b""):
    sock.sendall(struct.pack(">HHI", MAGIC, mtype, len(body)) + body)


def ints(*vals):
    return b"".join(struct.pack(">i", v) for v in vals)


def recv_exact(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError("connection closed")
        out += chunk
    return out


def recv(sock):
    magic, mtype, length = struct.unpack(">HHI", recv_exact(sock, 8))
    check("magic of a reply", magic == MAGIC)
    return mtype, recv_exact(sock, length)


def as_ints(body):
    return list(struct.unpack(">%di" % (len(body) // 4), body))


def main():
    sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=20)
    send(sock, FBAUTH, os.environ["ZURODO_TOKEN"].encode())
    send(sock, FBOPEN, ints(0, 0))
    mtype, body = recv(sock)
    check("open reply %d %r" % (mtype, as_ints(body)),
          mtype == RETURN and as_ints(body) == [0, 8192, 8192, 512, 512])

    # A write with a reply gets one 4-byte return; the no-reply form gets none, which the
    # next request's reply shows: it is the first thing to arrive.
    pixels = bytes([10, 20, 30, 40, 50, 60])
    send(sock, FBWRITE, ints(0, 0, 2) + pixels)
    mtype, body = recv(sock)
    check("write reply", mtype == RETURN and len(body) == 4 and as_ints(body) == [2])
    send(sock, FBWRITE + NORETURN, ints(0, 1, 2) + pixels)
    send(sock, FBREAD, ints(0, 1, 2))
    mtype, body = recv(sock)
    check("read after a no-reply write", mtype == RETURN and body == pixels)

    send(sock, FBRMAP)
    mtype, body = recv(sock)
    check("colour map data", mtype == DATA and len(body) == 1536)
    mtype, body = recv(sock)
    check("colour map return", mtype == RETURN and len(body) == 4)

    # An empty W Map sets the linear map: entry i of each colour is i << 8.
    send(sock, FBWMAP)
    mtype, body = recv(sock)
    check("empty wmap reply", mtype == RETURN and as_ints(body) == [0])
    send(sock, FBRMAP)
    mtype, body = recv(sock)
    linear = all(struct.unpack_from(">H", body, 2 * i)[0] == (i % 256) << 8 for i in range(768))
    check("linear map after an empty wmap", mtype == DATA and linear)
    recv(sock)

    # A read the framebuffer refuses gets an empty body.
    send(sock, FBREAD, ints(1000, 1000, 4))
    mtype, body = recv(sock)
    check("failed read reply", mtype == RETURN and body == b"")

    sock.close()
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
