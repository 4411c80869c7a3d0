#!/usr/bin/env python3
"""Serves the demo exam site over HTTPS on loopback.

The certificate is self-signed and made on first use (with the openssl
command) in the state directory; trusting it is left to whoever starts the
browser. Only files under site/ are served."""
import argparse
import functools
import http.server
import os
import ssl
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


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


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".htm": "text/html; charset=utf-8", ".html": "text/html; charset=utf-8"}

    def guess_type(self, path):
        # The search page "/s" has no extension of its own.
        if path.rstrip("/").endswith("/s"):
            return "text/html; charset=utf-8"
        return super().guess_type(path)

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
    parser.add_argument("--port", type=int, default=8443)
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
    server = http.server.ThreadingHTTPServer((args.listen, args.port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"demo site: https://{args.listen}:{args.port}/ (certificate {cert})", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
