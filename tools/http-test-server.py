#!/usr/bin/env python3
"""The HTTP server the download tests talk to, on 127.0.0.1 at a free port.

Writes the port into the file given with --port-file once it listens (the
file is written whole under another name and renamed, so a reader never sees
half of it) and serves until killed, or until --stop-after seconds passed.

Paths:
  /files/<name>        fixed text with Content-Length
  /chunked/<name>      the same text, chunked
  /close/<name>        the same text, no length, the connection closed after
  /status/<code>       that status with a short body
  /echo                POST: "<content type>\n<body>"
  /slow/<name>         announces 1 MB, sends 4 KB a tenth of a second
  /trickle/<count>/<name> announces that many bytes, sends 1 KB every
                       twentieth of a second (a test's fast clock makes that
                       a server that just passes the stall window)
  /nul/<name>          "before\0after"
  /bytes/<count>/<name> that many bytes of a repeating pattern
  /whoami/<name>       "proxy" when the request line named a whole address
                       (the server then acts as the proxy), else "direct"
  /agent/<name>        the request's User-Agent
  /negative/<name>     a body with "Content-Length: -5", closed after
  /image/<name>        a small PNG picture (the sample game shows it)
"""
import argparse
import functools
import http.server
import os
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import zlib

TEXT = b"Hello from the test server.\n"
PATTERN = bytes(range(256))


# A body is built once per size and kept: a benchmark times the transfer,
# not the server's building of 50 MB before it answers.
@functools.lru_cache(maxsize=4)
def pattern(count):
    whole, rest = divmod(count, len(PATTERN))
    return PATTERN * whole + PATTERN[:rest]


IMAGE_WIDTH, IMAGE_HEIGHT = 96, 64


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def image_png():
    """An opaque 8-bit RGB picture: four coloured bands crossed by a light
    diagonal and framed in black, so that a wrong size, flip or channel order
    shows in the frame that draws it."""
    bands = [(220, 60, 40), (250, 200, 40), (40, 160, 80), (50, 90, 210)]
    rows = []
    for y in range(IMAGE_HEIGHT):
        row = bytearray([0])  # no filter
        for x in range(IMAGE_WIDTH):
            if x in (0, IMAGE_WIDTH - 1) or y in (0, IMAGE_HEIGHT - 1):
                pixel = (0, 0, 0)
            elif abs(x - y * IMAGE_WIDTH // IMAGE_HEIGHT) < 3:
                pixel = (245, 245, 245)
            else:
                pixel = bands[x * len(bands) // IMAGE_WIDTH]
            row += bytes(pixel)
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", IMAGE_WIDTH, IMAGE_HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + png_chunk(b"IEND", b""))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def parts(self):
        via_proxy = self.path.startswith("http://")
        path = urllib.parse.urlsplit(self.path).path if via_proxy else self.path.split("?")[0]
        return via_proxy, [p for p in path.split("/") if p]

    def send_body(self, body, status=200, length=True, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def send_chunked(self, body):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for start in range(0, len(body), 7):
            piece = body[start:start + 7]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
        self.wfile.write(b"0\r\n\r\n")

    def send_slow(self):
        total = 1024 * 1024
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        try:
            for _ in range(total // 4096):
                self.wfile.write(pattern(4096))
                self.wfile.flush()
                time.sleep(0.1)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send_trickle(self, total):
        self.send_response(200)
        self.send_header("Content-Length", str(total))
        self.end_headers()
        try:
            for start in range(0, total, 1024):
                self.wfile.write(pattern(min(1024, total - start)))
                self.wfile.flush()
                time.sleep(0.05)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def send_negative(self):
        self.send_response(200)
        self.send_header("Content-Length", "-5")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        self.wfile.write(TEXT)

    def do_GET(self):
        via_proxy, parts = self.parts()
        kind = parts[0] if parts else ""
        if kind == "files":
            self.send_body(TEXT)
        elif kind == "chunked":
            self.send_chunked(TEXT)
        elif kind == "close":
            self.send_body(TEXT, length=False)
        elif kind == "status" and len(parts) > 1:
            self.send_body(b"status %s\n" % parts[1].encode(), status=int(parts[1]))
        elif kind == "slow":
            self.send_slow()
        elif kind == "trickle" and len(parts) > 1:
            self.send_trickle(int(parts[1]))
        elif kind == "nul":
            self.send_body(b"before\0after")
        elif kind == "bytes" and len(parts) > 1:
            self.send_body(pattern(int(parts[1])), content_type="application/octet-stream")
        elif kind == "whoami":
            self.send_body(b"proxy" if via_proxy else b"direct")
        elif kind == "agent":
            self.send_body(self.headers.get("User-Agent", "").encode())
        elif kind == "negative":
            self.send_negative()
        elif kind == "image":
            self.send_body(image_png(), content_type="image/png")
        else:
            self.send_body(b"not found\n", status=404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length > 0 else b""
        content_type = self.headers.get("Content-Type", "").encode()
        self.send_body(content_type + b"\n" + body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--stop-after", type=float, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    partial = args.port_file + ".part"
    with open(partial, "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(partial, args.port_file)
    if args.stop_after > 0:
        threading.Timer(args.stop_after, server.shutdown).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
