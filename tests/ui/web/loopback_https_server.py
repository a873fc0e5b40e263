"""A loopback HTTPS server that plays the advertisement service for the tests.

Usage: loopback_https_server.py CERT KEY PORT_FILE LOG_FILE

Listens on 127.0.0.1 at a free port, writes the port to PORT_FILE once it serves, and appends
one JSON line per request (method, path, form fields) to LOG_FILE. The first path segment names
the scenario; the last one is "advertisement", "view" or a picture name.
"""
import json
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CERT, KEY, PORT_FILE, LOG_FILE = sys.argv[1:5]
log_lock = threading.Lock()


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


PICTURE = png(60, 40, (0xFF, 0x00, 0xFF))
# Over the 2 MB cap: a valid picture header followed by filler.
BIG_PICTURE = PICTURE + b"\x00" * (2 * 1024 * 1024 + 100)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, fields):
        with log_lock, open(LOG_FILE, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path, "fields": fields}) + "\n")

    def send(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def advertisement(self, scenario):
        base = "https://127.0.0.1:%d" % self.server.server_address[1]
        ad = {
            "ad_public_id": "ad-42",
            "ad_copy": "Get 50% off today",
            "ad_copy_highlighted": "50% off",
            "image_url": base + "/pictures/picture.png",
            "link_url": base + "/offer?from=korvo&x=1",
            "link_button_text": "Learn More",
        }
        if scenario == "nolink":
            del ad["link_url"]
        elif scenario == "filelink":
            ad["link_url"] = "file:///etc/passwd"
        elif scenario == "jslink":
            ad["link_url"] = "javascript:alert(1)"
        elif scenario == "otherhost":
            # The same server under another name: reachable, but not the service's host.
            other = "https://localhost:%d" % self.server.server_address[1]
            ad["link_url"] = other + "/offer"
            ad["image_url"] = other + "/pictures/picture.png"
        elif scenario == "plainpicture":
            ad["image_url"] = "http://127.0.0.1:%d/pictures/picture.png" % self.server.server_address[1]
        elif scenario == "bigpicture":
            ad["image_url"] = base + "/pictures/big.png"
        elif scenario == "tinypicture":
            ad["image_url"] = base + "/pictures/tiny.png"
        elif scenario == "missingpicture":
            ad["image_url"] = base + "/pictures/missing.png"
        return json.dumps(ad).encode()

    def answer(self, fields):
        parts = [p for p in urllib.parse.urlparse(self.path).path.split("/") if p]
        scenario, leaf = (parts[0] if parts else ""), (parts[-1] if parts else "")
        self.record(fields)
        if leaf == "view":
            return self.send(200, b"ok", "text/plain")
        if leaf == "picture.png":
            return self.send(200, PICTURE, "image/png")
        if leaf == "big.png":
            return self.send(200, BIG_PICTURE, "image/png")
        if leaf == "tiny.png":
            return self.send(200, b"\x89PNG", "image/png")
        if leaf != "advertisement":
            return self.send(404, b"", "text/plain")
        if scenario == "status404":
            return self.send(404, b"{}")
        if scenario == "status500":
            return self.send(500, b"{}")
        if scenario == "nonutf8":
            return self.send(200, b'{"ad_public_id": "ad-7", "ad_copy": "caf\xe9 \xff\xfe"}')
        if scenario == "fourbytes":
            return self.send(200, b'{"a"')
        if scenario == "huge":
            body = b'{"ad_copy": "' + b"x" * (50 * 1024 * 1024) + b'"}'
            return self.send(200, body)
        if scenario == "slow":
            time.sleep(20)
        return self.send(200, self.advertisement(scenario))

    def do_GET(self):
        self.answer({})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.answer({k: v[0] for k, v in urllib.parse.parse_qs(body).items()})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(PORT_FILE + ".part", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(PORT_FILE + ".part", PORT_FILE)
server.serve_forever()
