#!/usr/bin/env python3
"""Local HTTPS fake of the account web service (getQrcode, download_image, getSmsCode, login,
register, message, upload_image ...).

  --tls-dir DIR   where the throw-away CA and server certificate are made; the CA path is
                  printed as "CA <path>" before the port line. --untrusted serves a self-signed
                  certificate instead (clients must refuse it).
  --script FILE   JSON: {"<key>": [reply, ...]}; each request to the key takes the next
                  reply, the last one repeats. A key is "<METHOD> <path>" (the path without its
                  query, or a prefix of it ending in "*", e.g. "GET /api/eyelids/task/*"), tried
                  first, or the path's last segment ("upload_image") for any method. A reply: {"status": 200, "json": {...}} or
                  {"status": 200, "body_file": "...", "headers": {"Content-Disposition": "..."}},
                  optional "delay_ms", optional "hold_until": a file path (the reply waits until
                  that file exists, at most 60 s), or {"hang": true} (never answers), or
                  {"status": 200, "stream_bytes": n, "announce": true} (n bytes sent in 64 KiB
                  pieces as fast as the client takes them, with a Content-Length when announce
                  is true, else ended by closing the connection; a client that hangs up ends it).
                  Unscripted endpoints answer 200 {"code": "ok"}.
  --log FILE      one JSON object per request: method, path, user_agent, content_type, the
                  headers and the parts (their header lines in order, name, value as text, or
                  for a file part its filename, size and sha256) and the TLS version ("tls").
Prints "PORT <n>" last.
"""
import argparse
import hashlib
import http.server
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tlsutil  # noqa: E402


def parse_multipart(content_type, body):
    marker = "boundary="
    if marker not in (content_type or ""):
        return []
    boundary = content_type.split(marker, 1)[1].strip().strip('"').encode()
    parts = []
    for chunk in body.split(b"--" + boundary):
        if chunk in (b"", b"--", b"--\r\n") or chunk.startswith(b"--"):
            continue
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        if chunk.endswith(b"\r\n"):
            chunk = chunk[:-2]
        head, _, value = chunk.partition(b"\r\n\r\n")
        headers = [h.decode("utf-8", "replace") for h in head.split(b"\r\n") if h]
        name = ""
        filename = None
        for h in headers:
            if h.lower().startswith("content-disposition"):
                for item in h.split(";"):
                    item = item.strip()
                    if item.startswith("name="):
                        name = item[5:].strip('"')
                    if item.startswith("filename="):
                        filename = item[9:].strip('"')
        part = {"headers": headers, "name": name, "size": len(value)}
        if filename is None:
            part["value"] = value.decode("utf-8", "replace")
        else:
            part["filename"] = filename
            part["sha256"] = hashlib.sha256(value).hexdigest()
        parts.append(part)
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def route_key(self, route):
        exact = "%s %s" % (self.command, route)
        if exact in self.server.script:
            return exact
        for key in self.server.script:
            method, _, pattern = key.partition(" ")
            if method == self.command and pattern.endswith("*") and route.startswith(pattern[:-1]):
                return key
        return None

    def do_POST(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        route = self.path.split("?")[0]
        endpoint = route.rsplit("/", 1)[-1]
        entry = {
            "method": self.command,
            "path": self.path,
            "user_agent": self.headers.get("User-Agent", ""),
            "content_type": self.headers.get("Content-Type", ""),
            "headers": {k: v for k, v in self.headers.items()},
            "parts": parse_multipart(self.headers.get("Content-Type"), body),
            "tls": self.connection.version() if hasattr(self.connection, "version") else "",
        }
        with self.server.lock:
            if self.server.log_path:
                with open(self.server.log_path, "a") as f:
                    f.write(json.dumps(entry, ensure_ascii=False) + "\n")
            queue = self.server.script.get(self.route_key(route), None)
            if queue is None:
                queue = self.server.script.get(endpoint, [])
            if len(queue) > 1:
                reply = queue.pop(0)
            elif queue:
                reply = queue[0]
            else:
                reply = {"status": 200, "json": {"code": "ok"}}
        if reply.get("hang"):
            time.sleep(3600)
            return
        if reply.get("delay_ms"):
            time.sleep(reply["delay_ms"] / 1000.0)
        if reply.get("hold_until"):
            deadline = time.monotonic() + 60
            while not os.path.exists(reply["hold_until"]) and time.monotonic() < deadline:
                time.sleep(0.02)
        if "stream_bytes" in reply:
            self.stream(reply)
            return
        if "body_file" in reply:
            with open(reply["body_file"], "rb") as f:
                payload = f.read()
            ctype = "application/octet-stream"
        else:
            payload = json.dumps(reply.get("json", {}), ensure_ascii=False).encode()
            ctype = "application/json"
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", ctype)
        for k, v in reply.get("headers", {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def stream(self, reply):
        n = int(reply["stream_bytes"])
        self.send_response(reply.get("status", 200))
        self.send_header("Content-Type", "application/octet-stream")
        if reply.get("announce", True):
            self.send_header("Content-Length", str(n))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        piece = bytes(65536)
        sent = 0
        try:
            while sent < n:
                k = min(len(piece), n - sent)
                self.wfile.write(piece[:k])
                sent += k
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True

    do_GET = do_POST
    do_DELETE = do_POST


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--tls-dir", required=True)
    ap.add_argument("--untrusted", action="store_true")
    ap.add_argument("--script", default="")
    ap.add_argument("--log", default="")
    ap.add_argument("--lifetime", type=float, default=600.0)
    args = ap.parse_args()
    if args.untrusted:
        cert, key = tlsutil.make_untrusted_cert(args.tls_dir)
        ca = cert
    else:
        ca, cert, key = tlsutil.make_ca_and_server_cert(args.tls_dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.lock = threading.Lock()
    server.log_path = args.log
    server.script = {}
    if args.script:
        with open(args.script) as f:
            server.script = json.load(f)
    server.socket = tlsutil.server_context(cert, key).wrap_socket(server.socket, server_side=True)
    print("CA %s" % ca, flush=True)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
