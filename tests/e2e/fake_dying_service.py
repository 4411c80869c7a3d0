#!/usr/bin/env python3
"""An answer service that dies in the middle of its reply: it accepts one
connection, reads the request, writes the first half of a reply chunk and
exits. Prints its port on standard output once it listens."""
import socket
import struct
import sys

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
connection, _ = listener.accept()
connection.recv(65536)
payload = b"x" * 1000
frame = b"<Msg0011>%d</Msg0011>" % len(payload) + payload
chunk = b"EMSG0011" + struct.pack("<iii", len(frame), 0, len(frame)) + frame
connection.sendall(chunk[: len(chunk) // 2])
sys.exit(0)
