#!/usr/bin/env python3
"""The demo site keeps serving while other clients stall it: one connection
that connects and sends nothing, one that sends garbage and stays open, and
one that stops half-way through its handshake. A fetch made meanwhile is
answered, and each stalled connection is closed by the site after its
timeout. Usage: demo_site_test.py SOURCE_DIR"""
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import time

SOURCE = sys.argv[1]
SERVE = os.path.join(SOURCE, "demo", "serve.py")
FETCH_LIMIT = 20  # seconds: only so that a stalled site fails instead of hanging the run


def wait_for_file(path, process):
    for _ in range(400):
        if os.path.exists(path):
            with open(path) as f:
                return int(f.read())
        if process.poll() is not None:
            sys.exit(f"the demo site ended early with status {process.returncode}")
        time.sleep(0.05)
    sys.exit("the demo site never reported its port")


def fetch(port, cert, path):
    context = ssl.create_default_context(cafile=cert)
    with socket.create_connection(("127.0.0.1", port), timeout=FETCH_LIMIT) as raw:
        with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
            tls.sendall(f"GET {path} HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n".encode())
            data = b""
            while chunk := tls.recv(65536):
                data += chunk
    return data


def closed_by_peer(connection, within):
    connection.settimeout(within)
    try:
        while connection.recv(4096):
            pass
        return True
    except (socket.timeout, TimeoutError):
        return False
    except OSError:
        return True  # reset by the site


def main():
    failed = 0

    def check(ok, what):
        nonlocal failed
        print(("ok:     " if ok else "FAILED: ") + what, flush=True)
        failed += 0 if ok else 1

    with tempfile.TemporaryDirectory() as state:
        port_file = os.path.join(state, "port")
        site = subprocess.Popen([sys.executable, SERVE, "--state-dir", state, "--port", "0",
                                 "--port-file", port_file, "--timeout", "5"],
                                stderr=subprocess.DEVNULL)
        try:
            port = wait_for_file(port_file, site)
            cert = os.path.join(state, "demo-site.crt")

            idle = socket.create_connection(("127.0.0.1", port))
            garbage = socket.create_connection(("127.0.0.1", port))
            garbage.sendall(b"\x16\x03\x01\x02\x00" + b"not a handshake" * 10)
            half = socket.create_connection(("127.0.0.1", port))
            half.sendall(b"\x16\x03\x01\x02\x00\x01")  # the start of a ClientHello, then nothing
            time.sleep(0.2)  # let the site accept all three before the fetch

            started = time.monotonic()
            try:
                page = fetch(port, cert, "/exam/1.htm")
            except OSError as error:
                page = b""
                print(f"the fetch failed: {error}")
            took = time.monotonic() - started
            check(page.startswith(b"HTTP/1.0 200") and b"<html" in page.lower(),
                  "a fetch is answered while an idle, a garbage and a half-open connection are open")
            check(took < 5, f"the fetch did not wait for the stalled connections ({took:.3f} s)")
            for name, connection in (("idle", idle), ("garbage", garbage), ("half-open", half)):
                check(closed_by_peer(connection, 10), f"the site closes the {name} connection after its timeout")
                connection.close()
            missing = fetch(port, cert, "/../serve.py")
            check(missing.startswith(b"HTTP/1.0 404"), "nothing outside the site folder is served")
        finally:
            site.terminate()
            site.wait()
    print(f"{'failed' if failed else 'passed'}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
