#!/usr/bin/env python3
"""A local stand-in for the object-storage service that holds the update bucket.

Serves a folder tree as one bucket on 127.0.0.1, over http and (with a certificate) https,
speaking the service's REST protocol as far as the update code uses it:

  GET /<bucket>/?prefix=&delimiter=&marker=&max-keys=   ListBucketResult XML
  GET /<bucket>/<key>                                    the object's bytes

Every request must carry "Authorization: OSS <id>:<signature>" with
signature = base64(HMAC-SHA1(secret, VERB\\nContent-MD5\\nContent-Type\\nDate\\n
                                       CanonicalizedOSSHeaders + /<bucket>/<key>))
and a Date within 15 minutes. Listings follow the service's rules: keys in byte order, keys
below the prefix rolled up at the first delimiter into common prefixes, keys and prefixes
after the marker only, at most max-keys of them per page (default from the configuration),
NextMarker the last name of a truncated page (see "paging" below).

Started with one argument, a JSON configuration file:
  {"root": folder, "bucket": name, "access_key_id": id, "access_key_secret": secret,
   "default_max_keys": 100, "log": request-log file, "control": behaviour file,
   "https": {"cert": pem, "key": pem} or null}
It prints one line "READY {"http": port, "https": port}" when it listens, and ends when its
standard input closes (so it never outlives the test that started it).

The behaviour file (JSON, re-read at every request; missing means none) bends replies:
  {"objects": {key: behaviour}, "listings": {prefix or "*": behaviour}, "paging": paging}
  paging: "next_marker" (the default) sends NextMarker on every truncated page; "s3" pages
          exactly as S3 does: NextMarker only when a delimiter is given, so a client listing
          without one must go on from the last key of the page
  behaviour: {"mode": "slow", "chunk": bytes, "delay_ms": ms}
             {"mode": "cut", "after": bytes}      announce the whole length, send less, close
             {"mode": "stall", "after": bytes, "seconds": s}   send some, then go silent
             {"mode": "no_length"}                 no Content-Length, body ends at close
             {"mode": "error", "status": n, "code": c, "message": m}
             {"mode": "repeat_marker"}             (listings) truncated, NextMarker = marker
             {"mode": "key_pages"}                 (listings) max-keys counts keys, not names,
                 and the next page starts after the last key read, as some S3-compatible
                 servers page: a common prefix whose keys span two pages is sent on both
             {"extra_prefixes": [prefix, ...]}     (listings) these common prefixes listed too
                 (with "key_pages", each counts as one key)

A top-level "request_id_header" names the header that carries each reply's request id
(default "x-oss-request-id"; S3-compatible servers send "x-amz-request-id").

The request log gets one JSON object per request: scheme, method, target, headers, status,
code, request_id.
"""

import base64
import email.utils
import hashlib
import hmac
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
from datetime import datetime, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit
from xml.sax.saxutils import escape

MAX_SKEW_SECONDS = 15 * 60


class Store:
    def __init__(self, config):
        self.root = os.path.realpath(config["root"])
        self.bucket = config["bucket"]
        self.key_id = config["access_key_id"]
        self.secret = config["access_key_secret"].encode()
        self.default_max_keys = int(config.get("default_max_keys", 100))
        self.log_path = config.get("log")
        self.control_path = config.get("control")
        self.log_lock = threading.Lock()

    def control(self):
        if not self.control_path:
            return {}
        try:
            with open(self.control_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def log(self, record):
        if not self.log_path:
            return
        with self.log_lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")

    def keys(self):
        found = []
        for folder, dirs, files in os.walk(self.root):
            dirs.sort()
            for name in files:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                found.append(os.path.relpath(path, self.root).replace(os.sep, "/"))
        return sorted(found, key=lambda k: k.encode("utf-8"))

    def object_path(self, key):
        path = os.path.realpath(os.path.join(self.root, key))
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            return None
        return path


def iso_time(seconds):
    t = datetime.fromtimestamp(seconds, tz=timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%S.000Z")


def http_time(seconds):
    return email.utils.formatdate(seconds, usegmt=True)


def make_handler(store, scheme):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "FakeStore/1.0"

        def log_message(self, fmt, *args):  # the request log replaces stderr chatter
            pass

        def handle(self):
            if scheme == "https":
                try:
                    self.request.settimeout(10)
                    self.request.do_handshake()
                    self.request.settimeout(None)
                except (ssl.SSLError, OSError):
                    return
            try:
                super().handle()
            except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
                pass

        # -- replies -------------------------------------------------------------------
        def request_id_header(self):
            return store.control().get("request_id_header", "x-oss-request-id")

        def begin(self, status, headers):
            self.send_response(status)
            self.send_header(self.request_id_header(), self.request_id)
            self.send_header("Date", http_time(time.time()))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()

        def record(self, status, code=""):
            store.log({
                "scheme": scheme,
                "method": self.command,
                "target": self.path,
                "headers": {k: v for k, v in self.headers.items()},
                "status": status,
                "code": code,
                "request_id": getattr(self, "request_id", ""),
            })

        def error(self, status, code, message):
            body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error>\n"
                    f"  <Code>{escape(code)}</Code>\n  <Message>{escape(message)}</Message>\n"
                    f"  <RequestId>{self.request_id}</RequestId>\n"
                    f"  <HostId>{escape(store.bucket)}.127.0.0.1</HostId>\n</Error>\n").encode()
            self.record(status, code)
            self.send_response(status)
            self.send_header(self.request_id_header(), self.request_id)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        # -- checks --------------------------------------------------------------------
        def authorised(self, resource):
            auth = self.headers.get("Authorization", "")
            if not auth.startswith("OSS ") or ":" not in auth:
                self.error(403, "AccessDenied", "Anonymous access is forbidden.")
                return False
            key_id, signature = auth[4:].rsplit(":", 1)
            if key_id != store.key_id:
                self.error(403, "InvalidAccessKeyId",
                           "The OSS Access Key Id you provided does not exist in our records.")
                return False
            date = self.headers.get("Date", "")
            try:
                sent = email.utils.parsedate_to_datetime(date).timestamp()
            except (TypeError, ValueError):
                self.error(403, "AccessDenied", "OSS authentication requires a valid Date.")
                return False
            if abs(time.time() - sent) > MAX_SKEW_SECONDS:
                self.error(403, "RequestTimeTooSkewed",
                           "The difference between the request time and the current time is "
                           "too large.")
                return False
            oss_headers = sorted((k.lower(), v.strip()) for k, v in self.headers.items()
                                 if k.lower().startswith("x-oss-"))
            canonical = "".join(f"{k}:{v}\n" for k, v in oss_headers)
            text = "\n".join([self.command, self.headers.get("Content-MD5", ""),
                              self.headers.get("Content-Type", ""), date, ""])
            text += canonical + resource
            expected = base64.b64encode(
                hmac.new(store.secret, text.encode("utf-8"), hashlib.sha1).digest()).decode()
            if not hmac.compare_digest(expected, signature):
                self.error(403, "SignatureDoesNotMatch",
                           "The request signature we calculated does not match the signature "
                           "you provided.")
                return False
            return True

        # -- requests ------------------------------------------------------------------
        def do_GET(self):
            # One id per request (a kept-alive connection reuses this handler object).
            self.request_id = secrets.token_hex(12).upper()
            parts = urlsplit(self.path)
            path = unquote(parts.path)
            bucket_root = "/" + store.bucket
            if path != bucket_root and not path.startswith(bucket_root + "/"):
                self.error(404, "NoSuchBucket", "The specified bucket does not exist.")
                return
            key = path[len(bucket_root) + 1:]
            if not self.authorised(f"/{store.bucket}/{key}"):
                return
            if key == "":
                self.list_bucket(parse_qs(parts.query, keep_blank_values=True))
            else:
                self.get_object(key)

        def list_bucket(self, query):
            first = lambda name: query.get(name, [""])[0]
            prefix, delimiter, marker = first("prefix"), first("delimiter"), first("marker")
            max_keys_text = first("max-keys")
            try:
                max_keys = int(max_keys_text) if max_keys_text else store.default_max_keys
            except ValueError:
                max_keys = -1
            if not 0 <= max_keys <= 1000:
                self.error(400, "InvalidArgument", "max-keys must be between 0 and 1000.")
                return
            behaviours = store.control().get("listings", {})
            behaviour = behaviours.get(prefix, behaviours.get("*", {}))
            mode = behaviour.get("mode")
            if mode == "error":
                self.error(int(behaviour.get("status", 500)), behaviour.get("code", "InternalError"),
                           behaviour.get("message", "We encountered an internal error."))
                return
            if mode == "stall":
                time.sleep(float(behaviour.get("seconds", 30)))

            # Folders a real store may list but no file system can hold (a "../" folder).
            extra = {name for name in behaviour.get("extra_prefixes", [])
                     if name.startswith(prefix)}

            def rolled_up(key):  # (name, is_prefix)
                if key in extra:
                    return key, True
                if delimiter:
                    cut = key.find(delimiter, len(prefix))
                    if cut >= 0:
                        return key[:cut + len(delimiter)], True
                return key, False

            def once(names):  # consecutive repeats dropped (names come in byte order)
                out = []
                for entry in names:
                    if not out or out[-1][0] != entry[0]:
                        out.append(entry)
                return out

            keys = sorted({k for k in store.keys() if k.startswith(prefix)} | extra,
                          key=lambda k: k.encode())
            if mode == "key_pages":
                after = [k for k in keys if k.encode() > marker.encode()]
                read, truncated = after[:max_keys], len(after) > max_keys
                page = once([rolled_up(k) for k in read])
                next_marker = read[-1] if truncated and read else ""
            else:
                entries = once([rolled_up(k) for k in keys])
                after = [e for e in entries if e[0].encode() > marker.encode()]
                page, truncated = after[:max_keys], len(after) > max_keys
                next_marker = page[-1][0] if truncated and page else ""
            if mode == "repeat_marker":
                truncated, next_marker = True, marker
            send_next_marker = truncated and (store.control().get("paging") != "s3" or delimiter)

            out = ["<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<ListBucketResult>",
                   f"<Name>{escape(store.bucket)}</Name>", f"<Prefix>{escape(prefix)}</Prefix>",
                   f"<Marker>{escape(marker)}</Marker>", f"<MaxKeys>{max_keys}</MaxKeys>",
                   f"<Delimiter>{escape(delimiter)}</Delimiter>",
                   f"<IsTruncated>{'true' if truncated else 'false'}</IsTruncated>"]
            if send_next_marker:
                out.append(f"<NextMarker>{escape(next_marker)}</NextMarker>")
            for name, is_prefix in page:
                if is_prefix:
                    continue
                path = os.path.join(store.root, name)
                st = os.stat(path)
                with open(path, "rb") as f:
                    etag = hashlib.md5(f.read()).hexdigest().upper()
                out += ["<Contents>", f"<Key>{escape(name)}</Key>",
                        f"<LastModified>{iso_time(st.st_mtime)}</LastModified>",
                        f"<ETag>&quot;{etag}&quot;</ETag>", "<Type>Normal</Type>",
                        f"<Size>{st.st_size}</Size>", "<StorageClass>Standard</StorageClass>",
                        "</Contents>"]
            for name, is_prefix in page:
                if is_prefix:
                    out.append(f"<CommonPrefixes><Prefix>{escape(name)}</Prefix></CommonPrefixes>")
            out.append("</ListBucketResult>")
            body = "\n".join(out).encode("utf-8")
            # Logged before the body goes out: a client that has its reply finds its request
            # in the log.
            self.record(200)
            self.begin(200, [("Content-Type", "application/xml"),
                             ("Content-Length", str(len(body)))])
            self.wfile.write(body)

        def get_object(self, key):
            behaviour = store.control().get("objects", {}).get(key, {})
            mode = behaviour.get("mode")
            if mode == "error":
                self.error(int(behaviour.get("status", 500)), behaviour.get("code", "InternalError"),
                           behaviour.get("message", "We encountered an internal error."))
                return
            path = store.object_path(key)
            if path is None:
                self.error(404, "NoSuchKey", "The specified key does not exist.")
                return
            with open(path, "rb") as f:
                data = f.read()
            st = os.stat(path)
            headers = [("Content-Type", "application/octet-stream"),
                       ("Last-Modified", http_time(st.st_mtime)),
                       ("ETag", '"' + hashlib.md5(data).hexdigest().upper() + '"')]
            if mode == "no_length":
                headers.append(("Connection", "close"))
                self.close_connection = True
            else:
                headers.append(("Content-Length", str(len(data))))
            self.record(200)
            self.begin(200, headers)
            if mode == "slow":
                chunk = max(1, int(behaviour.get("chunk", 65536)))
                delay = float(behaviour.get("delay_ms", 20)) / 1000.0
                for i in range(0, len(data), chunk):
                    self.wfile.write(data[i:i + chunk])
                    self.wfile.flush()
                    time.sleep(delay)
            elif mode == "cut":
                self.wfile.write(data[:int(behaviour.get("after", len(data) // 2))])
                self.wfile.flush()
                self.close_connection = True
                self.request.shutdown(socket.SHUT_RDWR)
            elif mode == "stall":
                self.wfile.write(data[:int(behaviour.get("after", 0))])
                self.wfile.flush()
                time.sleep(float(behaviour.get("seconds", 30)))
                self.close_connection = True
            else:
                self.wfile.write(data)

    return Handler


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake runs on the request's own thread, so a stuck client stalls nobody.
        return self.context.wrap_socket(sock, server_side=True,
                                        do_handshake_on_connect=False), address


class PlainServer(ThreadingHTTPServer):
    daemon_threads = True


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    store = Store(config)
    servers = {"http": PlainServer(("127.0.0.1", 0), make_handler(store, "http"))}
    tls = config.get("https")
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls["cert"], tls["key"])
        servers["https"] = TlsServer(("127.0.0.1", 0), make_handler(store, "https"), context)
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = {name: server.server_address[1] for name, server in servers.items()}
    print("READY " + json.dumps(ports), flush=True)
    sys.stdin.read()  # ends when the parent closes the pipe or goes away
    os._exit(0)


if __name__ == "__main__":
    main()
