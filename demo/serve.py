#!/usr/bin/env python3
"""Serves the demo exam site over HTTPS on loopback.

The certificate is self-signed and made on first use (with the openssl
command) in the state directory; trusting it is left to whoever starts the
browser. Only files under site/ are served.

Each connection is handled on a thread of its own, its TLS handshake
included, and gives up after --timeout seconds without progress: a client
that connects and sends nothing, or sends garbage, holds only its own
thread and never delays another."""
import argparse
import functools
import http.server
import os
import re
import ssl
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def release_version():
    """The release this site comes with, as the project's build names it."""
    try:
        with open(os.path.join(HERE, "..", "CMakeLists.txt"), encoding="utf-8") as build:
            match = re.search(r"project\(\w+ VERSION ([0-9.]+)", build.read())
        return match.group(1) if match else "unknown"
    except OSError:
        return "unknown"


def ensure_certificate(state_dir, host):
    cert = os.path.join(state_dir, "demo-site.crt")
    key = os.path.join(state_dir, "demo-site.key")
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(state_dir, exist_ok=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "825",
             "-keyout", key, "-out", cert, "-subj", "/CN=" + host,
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(key, 0o600)
    return cert, key


class TlsPerConnectionServer(http.server.ThreadingHTTPServer):
    """Accepts plain TCP and runs the TLS handshake on the connection's own
    thread, bounded by the connection's timeout. Wrapping the listening
    socket instead would run every handshake inside the accept loop."""

    daemon_threads = True

    def __init__(self, address, handler, context, timeout):
        self.tls_context = context
        self.connection_timeout = timeout
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        request.settimeout(self.connection_timeout)
        try:
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            return  # idle past the timeout, garbage, or a half-open client
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass  # a client that went away or timed out is no error of the site's


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".htm": "text/html; charset=utf-8", ".html": "text/html; charset=utf-8"}

    def guess_type(self, path):
        # The search page "/s" has no extension of its own.
        if path.rstrip("/").endswith("/s"):
            return "text/html; charset=utf-8"
        return super().guess_type(path)

    def do_GET(self):
        # /stall/...: a site that starts a page and then stops answering, for
        # checking that the program survives it (the connection ends when the
        # site's timeout passes).
        if self.path.startswith("/stall/"):
            start = "<html><head><meta charset=utf-8><title>…</title></head><body><p>考试加载中" + " " * 2048
            body = start.encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body) * 100))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            time.sleep(self.server.connection_timeout)
            self.close_connection = True
            return
        super().do_GET()

    def log_message(self, format, *args):
        pass


def spki_hash(cert):
    """The certificate's public-key hash in the form the browser engine's
    --ignore-certificate-errors-spki-list flag takes."""
    key = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                         capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True,
                         capture_output=True).stdout
    digest = subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, check=True,
                            capture_output=True).stdout
    import base64
    return base64.b64encode(digest).decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--listen", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8443, help="0: any free port")
    parser.add_argument("--port-file", help="write the port listened on here once listening")
    parser.add_argument("--timeout", type=float, default=10.0,
                        help="seconds a connection may stay silent, handshake included")
    parser.add_argument("--version", action="version", version="%(prog)s " + release_version())
    parser.add_argument("--state-dir", required=True, help="where the certificate is kept")
    parser.add_argument("--site", default=os.path.join(HERE, "site"), help="the folder to serve")
    parser.add_argument("--print-spki", action="store_true",
                        help="make the certificate if needed, print its public-key hash and exit")
    args = parser.parse_args()

    cert, key = ensure_certificate(args.state_dir, args.listen)
    if args.print_spki:
        print(spki_hash(cert))
        return
    handler = functools.partial(QuietHandler, directory=args.site)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = TlsPerConnectionServer((args.listen, args.port), handler, context, args.timeout)
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".part", "w") as port_file:
            port_file.write(f"{port}\n")
        os.replace(args.port_file + ".part", args.port_file)  # readers never see half a number
    print(f"demo site: https://{args.listen}:{port}/ (certificate {cert})", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
