#!/usr/bin/env python3
"""Loopback HTTPS servers for the update client's tests and benchmark.

Usage: https_server.py DIR

Makes a test CA and three server certificates in DIR (with openssl), then
serves on 127.0.0.1 only, one port per certificate, printed on one line:
  the good one (IP:127.0.0.1, signed by DIR/ca.pem),
  one for another host name (DNS:updates.example, same CA),
  one for 127.0.0.1 from a CA nobody trusts.
Paths:
  /status/CODE      that status with an empty body
  /files/NAME       DIR/files/NAME with its Content-Length
  /chunked/NAME     DIR/files/NAME in chunks, without Content-Length
  /slow/NAME        a 200 announcing 1000 bytes, then one byte every 2 s
Each request is appended to DIR/requests.log as one JSON line
{"path": ..., "headers": {...}}. The servers end when standard input closes.
"""

import http.server
import json
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from pathlib import Path


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True)


def make_ca(d, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", str(d / f"{name}.key"), "-out", str(d / f"{name}.pem"), "-days", "2",
            "-subj", f"/CN=Quorvell {name}")


def make_certificate(d, name, ca, alt_name):
    (d / f"{name}.ext").write_text(f"subjectAltName={alt_name}\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", str(d / f"{name}.key"), "-out", str(d / f"{name}.csr"), "-subj", f"/CN={name}")
    openssl("x509", "-req", "-in", str(d / f"{name}.csr"), "-CA", str(d / f"{ca}.pem"),
            "-CAkey", str(d / f"{ca}.key"), "-CAcreateserial", "-out", str(d / f"{name}.pem"),
            "-days", "2", "-extfile", str(d / f"{name}.ext"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this, Nagle's
    # algorithm and the client's delayed acknowledgement add 40 ms to each.
    disable_nagle_algorithm = True
    directory = Path()
    log_lock = threading.Lock()

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        with self.log_lock, open(self.directory / "requests.log", "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        kind, _, rest = self.path.lstrip("/").partition("/")
        if kind == "status" and rest.isdigit():
            self.send_response(int(rest))
            if int(rest) not in (204, 304):
                self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"{")
                    self.wfile.flush()
                    time.sleep(2)
            except OSError:  # the client has given up
                pass
            return
        file = self.directory / "files" / rest
        if kind not in ("files", "chunked") or "/" in rest or not file.is_file():
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if kind == "files":
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for start in range(0, len(body), 65536):
            piece = body[start:start + 65536]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    d = Path(sys.argv[1])
    (d / "files").mkdir(parents=True, exist_ok=True)
    make_ca(d, "ca")
    make_ca(d, "unknown-ca")
    make_certificate(d, "server", "ca", "IP:127.0.0.1")
    make_certificate(d, "other-host", "ca", "DNS:updates.example")
    make_certificate(d, "stranger", "unknown-ca", "IP:127.0.0.1")
    Handler.directory = d

    ports = []
    for certificate in ("server", "other-host", "stranger"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(d / f"{certificate}.pem", d / f"{certificate}.key")
        server = Server(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        ports.append(str(server.server_address[1]))
    print(" ".join(ports), flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
