#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tests.

  http_server.py CONFIG_JSON

CONFIG_JSON holds:
  root    folder whose files are served (GET and HEAD, with Range -> 206)
  rate    bytes per second for file bodies (0: as fast as possible)
  routes  {path: {"status": int, "body": text, "body_file": path,
                  "content_type": text, "location": text, "stall": bool}}
  log     file that gets one JSON line per finished request:
          {"method", "target", "range", "status", "sent"}
          and, before anything is answered, a line {"begin": true}, so that
          a reader can wait for the requests it has seen answered to finish

  port_file  when given, the port is also written to this file (complete
             once it exists), for a parent that cannot read the standard
             output, as a Windows program under Wine cannot
  watch      when given, the server exits once this file is gone, for a
             parent that cannot kill it
  lifetime   seconds after which the server exits whatever happens, so that
             a crashed parent leaves no server behind (default: none)

It prints its port on the first line of standard output, then serves until
killed. A request whose target is an absolute http:// address (a proxy
request) is answered as if it were for that address's path.
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

config = json.load(open(sys.argv[1]))
root = config.get("root") or os.getcwd()
rate = float(config.get("rate") or 0)
routes = config.get("routes") or {}
log_path = config.get("log")
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _log(self, status, sent):
        if not log_path:
            return
        entry = {"method": self.command, "target": self.path,
                 "range": self.headers.get("Range", ""), "status": status,
                 "sent": sent, "user_agent": self.headers.get("User-Agent", "")}
        with log_lock, open(log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def _send(self, data, offset=0):
        sent = 0
        chunk = 16384 if not rate else max(1, int(rate / 20))
        try:
            while offset + sent < len(data):
                piece = data[offset + sent: offset + sent + chunk]
                self.wfile.write(piece)
                self.wfile.flush()
                sent += len(piece)
                if rate:
                    time.sleep(len(piece) / rate)
        except (BrokenPipeError, ConnectionResetError):
            pass
        return sent

    def do_HEAD(self):
        self.do_GET(head=True)

    def _begin(self):
        if log_path:
            with log_lock, open(log_path, "a") as f:
                f.write(json.dumps({"begin": True}) + "\n")

    def do_GET(self, head=False):
        self._begin()
        path = urllib.parse.urlsplit(self.path).path
        route = routes.get(path)
        if route is not None:
            if route.get("stall"):
                self._log(0, 0)
                time.sleep(3600)
                return
            status = int(route.get("status", 200))
            if "body_file" in route:
                body = open(route["body_file"], "rb").read()
            else:
                body = route.get("body", "").encode()
            self.send_response(status)
            if route.get("location"):
                self.send_header("Location", route["location"])
            self.send_header("Content-Type", route.get("content_type", "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            sent = 0 if head else self._send(body)
            self._log(status, sent)
            return
        file = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not file.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(file):
            body = b"not found"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head:
                self.wfile.write(body)
            self._log(404, 0)
            return
        data = open(file, "rb").read()
        start, end, status = 0, len(data) - 1, 200
        spec = self.headers.get("Range", "")
        if spec.startswith("bytes=") and data:
            first, _, last = spec[6:].split(",")[0].partition("-")
            if first:
                start = int(first)
                end = min(int(last), end) if last else end
            elif last:
                start = max(0, len(data) - int(last))
            if start > end:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                self._log(416, 0)
                return
            status = 206
        types = {".mp4": "video/mp4", ".m4a": "audio/mp4", ".mpd": "application/dash+xml",
                 ".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t",
                 ".xml": "application/rss+xml", ".rss": "application/rss+xml",
                 ".html": "text/html; charset=utf-8", ".jpg": "image/jpeg",
                 ".webp": "image/webp", ".png": "image/png", ".vtt": "text/vtt",
                 ".json": "application/json"}
        self.send_response(status)
        self.send_header("Content-Type", types.get(os.path.splitext(file)[1], "application/octet-stream"))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, len(data)))
        self.send_header("Content-Length", str(end - start + 1))
        self.end_headers()
        sent = 0 if head else self._send(data[: end + 1], start)
        self._log(status, sent)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def watch(path, lifetime):
    deadline = time.monotonic() + lifetime if lifetime else None
    while (not path or os.path.exists(path)) and (not deadline or time.monotonic() < deadline):
        time.sleep(0.1)
    os._exit(0)


server = Server(("127.0.0.1", 0), Handler)
port = server.server_address[1]
if config.get("port_file"):
    partial = config["port_file"] + ".partial"
    with open(partial, "w") as f:
        f.write("%d\n" % port)
    os.replace(partial, config["port_file"])
if config.get("watch") or config.get("lifetime"):
    threading.Thread(target=watch, args=(config.get("watch"), float(config.get("lifetime") or 0)),
                     daemon=True).start()
print(port, flush=True)
server.serve_forever()
