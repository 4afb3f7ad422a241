#pragma once
// A real HTTP server on loopback for the tests: python's http.server on a free port, serving
// a folder, ended with the test. Given a request log, the server also parses each request's
// query and appends it there as one JSON line {"path": ..., "query": {name: [values]}}. A
// holding server answers each request only after a while, as a slow site or proxy does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace NBRClient::Testing {

class HttpServer {
 public:
  explicit HttpServer(const std::filesystem::path& folder, const std::filesystem::path& requestLog = {})
      : HttpServer(requestLog.empty() ? std::vector<std::string>{"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                                                 folder.string()}
                                      : std::vector<std::string>{"-c", kLoggingServer, folder.string(), requestLog.string()}) {}
  // Serves the folder, each answer held `seconds` after its request came. `log` gets one line
  // per request ("GET /path") and "hung up" for each client that left before its answer.
  static std::unique_ptr<HttpServer> Holding(const std::filesystem::path& folder, double seconds,
                                             const std::filesystem::path& log) {
    return std::unique_ptr<HttpServer>(
        new HttpServer({"-c", kHoldingServer, folder.string(), std::to_string(seconds), log.string()}));
  }
  ~HttpServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (out_) fclose(out_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  explicit HttpServer(const std::vector<std::string>& arguments) {
    // Made before the fork: the child of a process with threads only execs.
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-u")};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execvp("python3", argv.data());
      _exit(127);
    }
    close(out[1]);
    // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
    FILE* in = fdopen(out[0], "r");
    char line[512] = {};
    if (!in || !fgets(line, sizeof line, in)) throw std::runtime_error("http.server did not start");
    const std::string text = line;
    const auto at = text.find(" port ");
    if (at == std::string::npos) throw std::runtime_error("http.server: " + text);
    port_ = std::stoi(text.substr(at + 6));
    out_ = in;
  }

  // Quiet, on loopback at a port the system picks, which it prints first; each script ends
  // with it after its Handler.
  static constexpr const char* kServe = R"(
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
server.serve_forever()
)";
  static inline const std::string kLoggingServer = R"(
import functools, http.server, json, sys, urllib.parse
folder, log = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        with open(log, "a") as out:
            out.write(json.dumps({"path": parts.path, "query": query}) + "\n")
        super().do_GET()
)" + std::string(kServe);
  // Watches the connection while it holds, so that a client's leaving is seen as it happens.
  static inline const std::string kHoldingServer = R"(
import functools, http.server, select, socket, sys, time
folder, seconds, log = sys.argv[1], float(sys.argv[2]), sys.argv[3]
def note(line):
    with open(log, "a") as out:
        out.write(line + "\n")
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        note("GET " + self.path)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.connection], [], [], max(0.0, min(0.02, end - time.monotonic())))
            try:
                left = bool(ready) and not self.connection.recv(1, socket.MSG_PEEK)
            except OSError:
                left = True
            if left:
                note("hung up")
                self.close_connection = True
                return
        super().do_GET()
)" + std::string(kServe);

  pid_t pid_ = -1;
  int port_ = 0;
  FILE* out_ = nullptr;
};

}  // namespace NBRClient::Testing
