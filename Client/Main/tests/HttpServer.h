#pragma once
// A real HTTP server on loopback for the tests: python's http.server on a free port, serving
// a folder, ended with the test. Given a request log, the server also parses each request's
// query and appends it there as one JSON line {"path": ..., "query": {name: [values]}}.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace NBRClient::Testing {

class HttpServer {
 public:
  explicit HttpServer(const std::filesystem::path& folder, const std::filesystem::path& requestLog = {}) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string dir = folder.string();
      if (!requestLog.empty()) {
        const std::string log = requestLog.string();
        execlp("python3", "python3", "-u", "-c", kLoggingServer, dir.c_str(), log.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir.c_str(),
             static_cast<char*>(nullptr));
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
  ~HttpServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (out_) fclose(out_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr const char* kLoggingServer = R"(
import functools, http.server, json, sys, urllib.parse
folder, log = sys.argv[1], sys.argv[2]
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        with open(log, "a") as out:
            out.write(json.dumps({"path": parts.path, "query": query}) + "\n")
        super().do_GET()
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
print("Serving HTTP on 127.0.0.1 port %d" % server.server_address[1], flush=True)
server.serve_forever()
)";

  pid_t pid_ = -1;
  int port_ = 0;
  FILE* out_ = nullptr;
};

}  // namespace NBRClient::Testing
