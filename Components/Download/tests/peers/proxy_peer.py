"""Loopback forward HTTP proxy for the download tests.

Takes a request whose target is a whole address ("GET http://host:port/path HTTP/1.1"), asks
that host for the path itself and hands its answer back as it came, then closes; a host it
cannot reach is answered 502. Bound on 127.0.0.1 to a port the system picks, which it prints
as its first line.
"""
import socket
import socketserver
import urllib.parse

from http_peer import end_with_parent

# Hop-by-hop headers: the proxy's own business, not the host's.
DROPPED = {b"connection", b"proxy-connection", b"keep-alive", b"proxy-authorization"}


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        request_line = self.rfile.readline(65537).decode("latin-1")
        headers = []
        while True:
            line = self.rfile.readline(65537)
            if line in (b"\r\n", b"\n", b""):
                break
            if line.split(b":", 1)[0].strip().lower() not in DROPPED:
                headers.append(line)
        try:
            method, target, _ = request_line.split()
            url = urllib.parse.urlsplit(target)
            path = (url.path or "/") + ("?" + url.query if url.query else "")
            upstream = socket.create_connection((url.hostname, url.port or 80), timeout=30)
        except (ValueError, OSError):
            self.wfile.write(b"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            upstream.sendall(f"{method} {path} HTTP/1.0\r\n".encode("latin-1") + b"".join(headers) +
                             b"Connection: close\r\n\r\n")
            try:
                while data := upstream.recv(65536):
                    self.wfile.write(data)
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    end_with_parent()
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
