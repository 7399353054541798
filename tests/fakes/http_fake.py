#!/usr/bin/env python3
"""A small local HTTP server for the HTTP worker's tests.

Routes (GET or POST):
  /echo              200, the request body back
  /status/<code>     that status, body "status <code>"
  /sized/<n>         n bytes with a Content-Length, sent in chunks of 64 KiB
  /stream/<n>        n bytes without a length (connection closed at the end)
  /slow/<ms>         200 "slow" after <ms> milliseconds
  /hang              accepts the request and never answers
  /canned/<hex>/...  200, the bytes <hex> (any path may follow, so a base URL can carry a reply)
Prints "PORT <n>" on its first line; every request is appended to --log as one line
"<METHOD> <path> <content-type> <body length>".
"""
import argparse
import http.server
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def _record(self, body):
        if self.server.log_path:
            with open(self.server.log_path, "a") as f:
                f.write("%s %s %s %d\n" % (self.command, self.path,
                                           self.headers.get("Content-Type", "-"), len(body)))

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def _send(self, code, payload, length=True):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        if length:
            self.send_header("Content-Length", str(len(payload)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        step = 65536
        for i in range(0, len(payload), step):
            self.wfile.write(payload[i:i + step])
            self.wfile.flush()
        if not length:
            self.close_connection = True

    def _handle(self):
        body = self._body()
        self._record(body)
        parts = self.path.strip("/").split("/")
        route = parts[0]
        arg = parts[1] if len(parts) > 1 else "0"
        if route == "echo":
            self._send(200, body)
        elif route == "status":
            self._send(int(arg), ("status %s" % arg).encode())
        elif route == "sized":
            self._send(200, bytes(i % 251 for i in range(int(arg))))
        elif route == "stream":
            self._send(200, bytes(i % 251 for i in range(int(arg))), length=False)
        elif route == "slow":
            time.sleep(int(arg) / 1000.0)
            self._send(200, b"slow")
        elif route == "canned":
            self._send(200, bytes.fromhex(arg))
        elif route == "hang":
            time.sleep(3600)
        else:
            self._send(404, b"no route")

    do_GET = _handle
    do_POST = _handle


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--log", default="")
    ap.add_argument("--lifetime", type=float, default=600.0, help="seconds before it stops itself")
    args = ap.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
