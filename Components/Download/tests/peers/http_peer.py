"""Loopback HTTP peer for the download tests.

Serves a folder like `python3 -m http.server` (Last-Modified, If-Modified-Since, 404), bound
to a port the system picks, or the one given after the request file, which it prints as its
first line; on 127.0.0.1, or on the address given after the folder (IPv4 or IPv6). Given a file
after the address, it adds the path of every request to it, a line each, before answering.
Given "--tls CERT KEY" first, it serves HTTPS with that certificate and key. A few extra paths
give the answers the tests need:
  /nolm/NAME       the file without Last-Modified, ignoring If-Modified-Since
  /etag/NAME       the file with the ETag "SIZE-MTIME" (MTIME in Unix seconds), or a 304 to an
                   If-None-Match that names it or "*"
  /hold/NAME       the first KB of the file, then the rest once NAME.release exists
  /echo            the request's headers as the body
  /status/CODE     an empty answer with that status
  /redirect?to=URL a 302 to URL
      &body=N      with a body of N bytes of "r" and its length
      &body=endless  with a body without a length that never ends
      &body=chunked  as HTTP/1.1 keeping the connection, with chunks that never end
  /redirect2?first=URL&second=URL
                   a 302 with two Location lines, first then second
  /endless         a body without a length that never ends
  /trickle         a body without a length, one byte every half second
  /drip/RATE/SIZE  a stated length of SIZE bytes sent at RATE bytes a second, a tenth at a time
"""
import http.server
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _file(self, name):
        return os.path.join(self.directory, os.path.basename(name))

    def do_GET(self):
        if self.server.request_log:
            with self.server.log_lock, open(self.server.request_log, "a") as log:
                log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "nolm":
            return self._send_file(self._file(parts[2]), last_modified=False)
        if kind == "etag":
            return self._send_file(self._file(parts[2]), etag=True)
        if kind == "hold":
            return self._send_file(self._file(parts[2]), hold=True)
        if kind == "echo":
            body = str(self.headers).encode("latin-1")
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if kind == "status":
            self.send_response(int(parts[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind in ("endless", "trickle"):
            self.send_response(200)
            self.end_headers()
            chunk = b"e" * 65536 if kind == "endless" else b"t"
            try:
                while True:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if kind == "trickle":
                        time.sleep(0.5)
            except (BrokenPipeError, ConnectionResetError):
                return
        if kind == "drip":
            rate, size = int(parts[2]), int(parts[3])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            slice_ = max(1, rate // 10)
            sent = 0
            try:
                while sent < size:
                    chunk = min(slice_, size - sent)
                    self.wfile.write(b"d" * chunk)
                    self.wfile.flush()
                    sent += chunk
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if kind == "redirect":
            query = urllib.parse.parse_qs(url.query)
            target = query["to"][0]
            body = query.get("body", [""])[0]
            if body == "chunked":
                self.close_connection = True
                head = ("HTTP/1.1 302 Found\r\nLocation: " + as_sent(target) +
                        "\r\nTransfer-Encoding: chunked\r\n\r\n")
                chunk = b"10000\r\n" + b"r" * 65536 + b"\r\n"
                try:
                    self.wfile.write(head.encode("latin-1"))
                    while True:
                        self.wfile.write(chunk)
                        self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    pass
                return
            self.send_response(302)
            self.send_header("Location", as_sent(target))
            if body != "endless":
                self.send_header("Content-Length", body or "0")
            self.end_headers()
            try:
                while body == "endless":
                    self.wfile.write(b"r" * 65536)
                    self.wfile.flush()
                if body:
                    self.wfile.write(b"r" * int(body))
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if kind == "redirect2":
            query = urllib.parse.parse_qs(url.query)
            self.send_response(302)
            self.send_header("Location", as_sent(query["first"][0]))
            self.send_header("Location", as_sent(query["second"][0]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        return super().do_GET()

    def _send_file(self, path, last_modified=True, hold=False, etag=False):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            self.send_error(404)
            return
        tag = '"%d-%d"' % (len(data), int(os.path.getmtime(path)))
        if etag and self._none_match(tag):
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        if etag:
            self.send_header("ETag", tag)
        if last_modified:
            self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))
        self.end_headers()
        try:
            if hold:
                self.wfile.write(data[:1024])
                self.wfile.flush()
                while not os.path.exists(path + ".release"):
                    time.sleep(0.02)
                self.wfile.write(data[1024:])
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def _none_match(self, tag):
        asked = [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
        return "*" in asked or tag in asked or "W/" + tag in asked


def as_sent(text):
    """A header value's bytes as UTF-8, which a site may send (http.server writes latin-1)."""
    return text.encode("utf-8").decode("latin-1")


def end_with_parent():
    """A test that dies must not leave its peer behind."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    end_with_parent()
    arguments = sys.argv[1:]
    tls = arguments[1:3] if arguments[:1] == ["--tls"] else None
    if tls:
        arguments = arguments[3:]
    folder = arguments[0]
    handler = lambda *a, **k: Handler(*a, directory=folder, **k)
    address = arguments[1] if len(arguments) > 1 else "127.0.0.1"
    server_class = http.server.ThreadingHTTPServer
    if ":" in address:
        server_class = type("Server6", (server_class,), {"address_family": socket.AF_INET6})
    port = int(arguments[3]) if len(arguments) > 3 else 0
    server = server_class((address, port), handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.daemon_threads = True
    server.request_log = arguments[2] if len(arguments) > 2 else ""
    server.log_lock = threading.Lock()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
