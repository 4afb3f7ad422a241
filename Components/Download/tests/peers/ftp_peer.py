"""Loopback FTP peer for the download tests: one user with a password ("anonymous" for any
password), read-only on a folder, bound to a port the system picks, which it prints as its
first line. Options:
  --address ADDRESS    listen there instead of on 127.0.0.1
  --passive-port PORT  open every data connection on that port alone (of the address the
                       control connection came to)
  --refuse-epsv        answer EPSV 500, so the client falls back to PASV
  --log FILE           add a line to FILE for every connection it takes, before its greeting
"""
import argparse
import logging
import os
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def end_with_parent():
    """A test that dies must not leave its peer behind."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


class Handler(FTPHandler):
    connection_log = ""
    refuse_epsv = False

    def on_connect(self):
        if self.connection_log:
            with open(self.connection_log, "a") as log:
                log.write(f"{self.remote_ip}:{self.remote_port}\n")

    def ftp_EPSV(self, line):
        if self.refuse_epsv:
            return self.respond("500 EPSV not understood.")
        return super().ftp_EPSV(line)


def main():
    end_with_parent()
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--passive-port", type=int, default=0)
    parser.add_argument("--refuse-epsv", action="store_true")
    parser.add_argument("--log", default="")
    options = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    if options.user == "anonymous":
        authorizer.add_anonymous(options.folder, perm="elr")
    else:
        authorizer.add_user(options.user, options.password, options.folder, perm="elr")
    Handler.authorizer = authorizer
    Handler.connection_log = options.log
    Handler.refuse_epsv = options.refuse_epsv
    if options.passive_port:
        Handler.passive_ports = [options.passive_port]
    server = FTPServer((options.address, 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
