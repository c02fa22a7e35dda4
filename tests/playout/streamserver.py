#!/usr/bin/env python3
"""A small web radio server for the relay tests: streams an MP3 file in a loop at its bit rate
(after a short burst, as radio servers do) and can misbehave by path:

  /stream.mp3    streams until the client goes away
  /stall.mp3     the first connection stalls after one second (open, silent); later ones stream
  /close.mp3     the first connection is closed after one second; later ones stream
  /missing.mp3   answers 404
  /redirect.mp3  answers 302 to /stream.mp3

Usage: streamserver.py FILE.mp3 BITRATE_KBPS [PORT]. Without PORT: listens on any free port,
prints it and serves until its standard input closes. With PORT: serves there until it is ended.
"""
import http.server
import socketserver
import sys
import threading
import time

data = open(sys.argv[1], "rb").read()
rate = int(sys.argv[2]) * 1000 // 8  # bytes per second
counts = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?")[0]
        with lock:
            counts[path] = counts.get(path, 0) + 1
            first = counts[path] == 1
        if path == "/missing.mp3":
            self.send_error(404)
            return
        if path == "/redirect.mp3":
            self.send_response(302)
            self.send_header("Location", "/stream.mp3")
            self.end_headers()
            return
        if path not in ("/stream.mp3", "/stall.mp3", "/close.mp3"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.end_headers()
        start = time.monotonic()
        sent = 0
        burst = 2 * rate
        misbehave = first and path in ("/stall.mp3", "/close.mp3")
        try:
            while True:
                if misbehave and sent >= burst + rate:
                    if path == "/close.mp3":
                        return
                    time.sleep(30)  # stalled: open, nothing comes
                    return
                due = burst + int((time.monotonic() - start) * rate)
                if sent < due:
                    n = min(due - sent, 4096)
                    pos = sent % len(data)
                    chunk = data[pos:pos + n]
                    self.wfile.write(chunk)
                    sent += len(chunk)
                else:
                    time.sleep(0.02)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", int(sys.argv[3]) if len(sys.argv) > 3 else 0), Handler)
print(server.server_address[1], flush=True)
if len(sys.argv) > 3:
    server.serve_forever()
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
