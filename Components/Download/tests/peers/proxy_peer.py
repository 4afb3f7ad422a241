"""Loopback proxy for the download tests, HTTP, SOCKS4 and SOCKS5 on one port.

HTTP: takes a request whose target is a whole address ("GET http://host:port/path HTTP/1.1"),
asks that host for the path itself and hands its answer back as it came, then closes; a host it
cannot reach is answered 502. An ftp:// target it fetches itself, as squid does, and answers in
HTTP/1.0: logged in as the address's user and password, else those of a Basic Authorization
header, else anonymously, it answers 200 with the file's bytes, a Content-Length and, where the
server answers MDTM, a Last-Modified; 404 with a small HTML page where the server answers 550
(no such file); 502 without a body where it cannot reach the server or the server refuses
otherwise. A CONNECT to "host:port" (IPv6 in brackets) is answered 200 once
that host is reached, then relayed both ways as SOCKS is; a host it cannot reach is answered 502.
SOCKS5 (a first byte of 5): no authentication, CONNECT only, to an IPv4 address, an IPv6
address or a name, which the proxy resolves itself; then relays both ways until both sides are
done. A target it cannot reach gets "connection refused" or "host unreachable".
SOCKS4 (a first byte of 4): CONNECT only, to an IPv4 address; a request that names a host for
the proxy to resolve (SOCKS4a) is rejected, as by a proxy that speaks SOCKS4 alone. A target it
cannot reach is rejected too.

Bound on 127.0.0.1 to a port the system picks, which it prints as its first line. Options:
  --host NAME=ADDRESS  connect NAME to ADDRESS instead of resolving it (repeatable)
  --log FILE           add each target as the client named it to FILE, a line each before
                       connecting: the whole address of an HTTP request's first line as it
                       came, the target of a CONNECT as it came, "<host>:<port>" of a SOCKS
                       one (IPv6 in brackets)
  --ask-password       answer every HTTP request, CONNECT too, 407 (a proxy that asks for a
                       user name and password and takes none)
"""
import argparse
import base64
import calendar
import email.utils
import ftplib
import html
import ipaddress
import select
import socket
import socketserver
import struct
import threading
import time
import urllib.parse

from http_peer import end_with_parent

# Hop-by-hop headers: the proxy's own business, not the host's.
DROPPED = {b"connection", b"proxy-connection", b"keep-alive", b"proxy-authorization"}

SOCKS_SUCCEEDED, SOCKS_FAILURE, SOCKS_HOST_UNREACHABLE, SOCKS_REFUSED = 0, 1, 4, 5
SOCKS_COMMAND_NOT_SUPPORTED, SOCKS_ADDRESS_NOT_SUPPORTED = 7, 8
SOCKS4_GRANTED, SOCKS4_REJECTED = 90, 91


def named(host, port):
    return f"[{host}]:{port}" if ":" in host else f"{host}:{port}"


def host_as_written(netloc):
    """The host of an address's authority as the client wrote it (urlsplit lowercases it)."""
    host = netloc.rpartition("@")[2]
    if host.startswith("["):
        return host[1:host.find("]")]
    return host.rpartition(":")[0] if ":" in host else host


class Handler(socketserver.StreamRequestHandler):
    def note(self, target):
        if self.server.request_log:
            with self.server.log_lock, open(self.server.request_log, "a", encoding="latin-1") as log:
                log.write(target + "\n")

    def connect(self, host, port):
        address = self.server.hosts.get(host.lower(), host)
        return socket.create_connection((address, port), timeout=30)

    def handle(self):
        first = self.connection.recv(1, socket.MSG_PEEK)
        if first == b"\x05":
            self.socks()
        elif first == b"\x04":
            self.socks4()
        else:
            self.forward()

    def forward(self):
        request_line = self.rfile.readline(65537).decode("latin-1")
        headers = []
        while True:
            line = self.rfile.readline(65537)
            if line in (b"\r\n", b"\n", b""):
                break
            if line.split(b":", 1)[0].strip().lower() not in DROPPED:
                headers.append(line)
        if self.server.ask_password:
            self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                             b"Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            method, target, _ = request_line.split()
        except ValueError:
            self.wfile.write(b"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        if method.upper() == "CONNECT":
            return self.tunnel(target)
        try:
            url = urllib.parse.urlsplit(target)
            if url.scheme.lower() == "ftp":
                return self.fetch_ftp(target, url, headers)
            path = (url.path or "/") + ("?" + url.query if url.query else "")
            host, port = host_as_written(url.netloc), url.port or 80
            if not host:
                raise ValueError(target)
            self.note(target)
            upstream = self.connect(host, port)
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

    def fetch_ftp(self, target, url, headers):
        host = host_as_written(url.netloc)
        if not host:
            raise ValueError(target)
        user, password = "anonymous", "proxy@"
        if url.username:
            user, password = urllib.parse.unquote(url.username), urllib.parse.unquote(url.password or "")
        else:
            for line in headers:
                name, _, value = line.decode("latin-1").partition(":")
                kind, _, encoded = value.strip().partition(" ")
                if name.strip().lower() == "authorization" and kind.lower() == "basic":
                    user, _, password = base64.b64decode(encoded).decode("latin-1").partition(":")
        path = urllib.parse.unquote(url.path).lstrip("/")
        self.note(target)
        bad_gateway = b"HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"
        try:
            ftp = ftplib.FTP()
            ftp.connect(self.server.hosts.get(host.lower(), host), url.port or 21, timeout=30)
        except OSError:
            self.wfile.write(bad_gateway)
            return
        with ftp:
            try:
                ftp.login(user, password)
                modified = None
                try:
                    stamp = ftp.sendcmd("MDTM " + path)[4:].strip()
                    modified = email.utils.formatdate(
                        calendar.timegm(time.strptime(stamp[:14], "%Y%m%d%H%M%S")), usegmt=True)
                except ftplib.error_perm:
                    pass
                body = bytearray()
                ftp.retrbinary("RETR " + path, body.extend)
            except ftplib.error_perm as refused:
                if not str(refused).startswith("550"):
                    self.wfile.write(bad_gateway)
                    return
                page = (f"<html><head><title>ERROR: The requested URL could not be retrieved</title></head>"
                        f"<body><p>The FTP server answered: {html.escape(str(refused))}</p></body></html>").encode()
                self.wfile.write(b"HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n" +
                                 f"Content-Length: {len(page)}\r\n\r\n".encode() + page)
                return
            except (OSError, EOFError, ftplib.Error):
                self.wfile.write(bad_gateway)
                return
        head = f"HTTP/1.0 200 OK\r\nContent-Length: {len(body)}\r\n"
        if modified:
            head += f"Last-Modified: {modified}\r\n"
        self.wfile.write(head.encode("latin-1") + b"\r\n" + bytes(body))

    def tunnel(self, target):
        host, _, port = target.rpartition(":")
        host = host[1:-1] if host.startswith("[") else host
        self.note(target)
        try:
            if not host:
                raise ValueError(target)
            upstream = self.connect(host, int(port))
        except (ValueError, OSError):
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        with upstream:
            upstream.settimeout(None)
            try:
                self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            except OSError:
                return
            relay(self.connection, upstream)

    def read(self, size):
        # Straight from the socket: nothing the client sends later waits in a reader's buffer.
        data = b""
        while len(data) < size:
            got = self.connection.recv(size - len(data))
            if not got:
                raise EOFError
            data += got
        return data

    def socks_reply(self, code, bound=("0.0.0.0", 0)):
        address = ipaddress.ip_address(bound[0])
        kind = 1 if address.version == 4 else 4
        self.connection.sendall(bytes([5, code, 0, kind]) + address.packed + struct.pack("!H", bound[1]))

    def socks(self):
        try:
            _, count = self.read(2)
            methods = self.read(count)
            if 0 not in methods:
                self.connection.sendall(b"\x05\xff")
                return
            self.connection.sendall(b"\x05\x00")
            _, command, _, kind = self.read(4)
            if kind == 1:
                host = socket.inet_ntop(socket.AF_INET, self.read(4))
            elif kind == 3:
                host = self.read(self.read(1)[0]).decode("latin-1")
            elif kind == 4:
                host = socket.inet_ntop(socket.AF_INET6, self.read(16))
            else:
                return self.socks_reply(SOCKS_ADDRESS_NOT_SUPPORTED)
            (port,) = struct.unpack("!H", self.read(2))
        except (EOFError, OSError):
            return
        if command != 1:
            return self.socks_reply(SOCKS_COMMAND_NOT_SUPPORTED)
        self.note(named(host, port))
        try:
            upstream = self.connect(host, port)
        except ConnectionRefusedError:
            return self.socks_reply(SOCKS_REFUSED)
        except OSError:
            return self.socks_reply(SOCKS_HOST_UNREACHABLE)
        with upstream:
            upstream.settimeout(None)
            try:
                self.socks_reply(SOCKS_SUCCEEDED, upstream.getsockname()[:2])
            except OSError:
                return
            relay(self.connection, upstream)

    def socks4_reply(self, code):
        self.connection.sendall(bytes([0, code]) + bytes(6))

    def socks4(self):
        try:
            _, command = self.read(2)
            (port,) = struct.unpack("!H", self.read(2))
            address = self.read(4)
            user_id = b""
            while (byte := self.read(1)) != b"\x00":
                user_id += byte
                if len(user_id) > 255:
                    return self.socks4_reply(SOCKS4_REJECTED)
        except (EOFError, OSError):
            return
        # 0.0.0.x, x not 0: SOCKS4a, a name follows for the proxy to resolve.
        if command != 1 or (address[:3] == bytes(3) and address[3] != 0):
            return self.socks4_reply(SOCKS4_REJECTED)
        host = socket.inet_ntop(socket.AF_INET, address)
        self.note(named(host, port))
        try:
            upstream = self.connect(host, port)
        except OSError:
            return self.socks4_reply(SOCKS4_REJECTED)
        with upstream:
            upstream.settimeout(None)
            try:
                self.socks4_reply(SOCKS4_GRANTED)
            except OSError:
                return
            relay(self.connection, upstream)


def relay(a, b):
    """Copies each way until both ways are done, passing on each side's end."""
    open_from = {a: b, b: a}
    try:
        while open_from:
            ready, _, _ = select.select(list(open_from), [], [])
            for source in ready:
                data = source.recv(65536)
                if data:
                    open_from[source].sendall(data)
                else:
                    open_from.pop(source).shutdown(socket.SHUT_WR)
    except OSError:
        pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    end_with_parent()
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", action="append", default=[], metavar="NAME=ADDRESS")
    parser.add_argument("--log", default="")
    parser.add_argument("--ask-password", action="store_true")
    options = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.hosts = {name.lower(): address for name, _, address in (h.partition("=") for h in options.host)}
    server.request_log = options.log
    server.ask_password = options.ask_password
    server.log_lock = threading.Lock()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
