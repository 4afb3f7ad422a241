"""A small HTTP server for the preview tests: serves the files of a folder, records every
request's path and headers as one JSON line in a log, and can send a file slowly
("/slow/NAME") or without a Content-Length ("/nolength/NAME"). Prints its port first."""
import http.server
import json
import os
import sys
import time

folder, log = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(log, "a") as out:
            out.write(json.dumps({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]}) + "\n")
        parts = self.path.strip("/").split("/")
        mode = parts[0] if len(parts) > 1 else ""
        path = os.path.join(folder, os.path.basename(parts[-1]))
        if not os.path.isfile(path):
            self.send_error(404, "File not found")
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if mode != "nolength":
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if mode == "slow":
                for i in range(0, len(data), 16):
                    self.wfile.write(data[i:i + 16])
                    self.wfile.flush()
                    time.sleep(0.25)
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
