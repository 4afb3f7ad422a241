/*
 * Supplies what the download tests need around the engine: temporary folders and files, programs
 * that fail to start, servers running as child processes, and a client that talks to the engine in
 * sealed datagrams. The Python servers share PeerProcess, which starts the script, reads the port
 * from its output and kills it at the end; the classes on top add arguments and, where needed,
 * URLs. ResolverStandIn works through files that look-ups in any process can read and add to.
 * Setup that fails mostly throws, while XServer just ends up without a display.
 */
#include "Peers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "ConfigurationManager.h"
#include "EngineSeams.h"
#include "Error.h"

extern char** environ;

namespace NBRDownloadTest {

// Only Platform::Error is turned into a number. Any other exception passes on to the test, and 0
// means that f returned normally.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Platform::Error& e) {
    return e.Number();
  }
  return 0;
}

TempFolder::TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}

TempFolder::TempFolder(const std::filesystem::path& base) {
  // mkdtemp writes the chosen name over the six X's, so it needs a string it may change.
  std::string pattern = (base / "nbrdownload-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A missing file reads as "", just like an empty one, so a caller that cares must check for the
// file itself.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::uint16_t FreeUdpPort() {
  // Below the range the system hands out for port 0, so that no socket of a test running
  // beside this one takes the port before the engine binds it.
  static std::mt19937 random(std::random_device{}());
  // A random start makes it unlikely that tests running side by side try the same port.
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto port = static_cast<std::uint16_t>(pick(random));
    try {
      // Binding is the test of whether the port is free. The socket is a temporary that ends with
      // this statement, so the engine can bind the port afterwards.
      NBRDownload::UdpPort::BoundTo(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", port));
      return port;
    } catch (const Platform::Error&) {
    }
  }
  throw std::runtime_error("no free UDP port");
}

namespace {
std::filesystem::path Program(const char* name) {
  // The environment variable lets the tests run against programs in another folder than the one
  // fixed at build time.
  const char* dir = std::getenv("NBR_BIN_DIR");
  return std::filesystem::path(dir ? dir : NBR_BINARY_DIR "/bin") / name;
}
}  // namespace

std::filesystem::path EngineProgram() { return Program("NBRDLE"); }
std::filesystem::path EngineForTestsProgram() { return Program("NBRDLEForTests"); }

std::filesystem::path ProgramThatEndsAtOnce(const std::filesystem::path& folder, int status) {
  const std::filesystem::path program = folder / "NBRDLE";
  WriteFile(program, "#!/bin/sh\nexit " + std::to_string(status) + "\n");
  // The system runs a script directly only if it has an execute bit, which a newly written file
  // lacks.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

// Each case has its own subfolder because all four use the same file name. The third field is the
// exact error text expected for that case.
std::vector<UnrunnableProgram> UnrunnablePrograms(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path plain = folder / "plain" / "NBRDLE";
  fs::create_directories(plain.parent_path());
  WriteFile(plain, "#!/bin/sh\nexit 0\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path directory = folder / "folder" / "NBRDLE";
  // The folder itself bears the program's name. The system refuses to execute a folder with
  // "Permission denied", the same reason as for a missing execute bit.
  fs::create_directories(directory);
  const auto cannotRun = [](const fs::path& program, const std::string& why) {
    return "cannot run " + program.string() + ": " + why;
  };
  const fs::path missing = folder / "missing" / "NBRDLE";
  const fs::path script = folder / "script" / "NBRDLE";
  fs::create_directories(script.parent_path());
  // The space after "#!" and the argument "-u" are there on purpose: the expected message names
  // the interpreter's path without either. The system reports a missing interpreter with the same
  // error as a missing program, so the text has to tell them apart.
  WriteFile(script, "#! /nonexistent/python3 -u\nprint('serving')\n");
  fs::permissions(script, fs::perms::owner_all);
  return {{"a program that is not there", missing, cannotRun(missing, "No such file or directory")},
          {"a program without an execute bit", plain, cannotRun(plain, "Permission denied")},
          {"a folder in the program's place", directory, cannotRun(directory, "Permission denied")},
          {"a script naming an interpreter that is not there", script,
           cannotRun(script, "the interpreter '/nonexistent/python3' named on the first line of '" + script.string() +
                                 "' does not exist")}};
}

void WriteAppConfig(const std::filesystem::path& folder, const std::string& host, std::uint16_t port,
                    std::uint16_t proxyPort, const std::string& proxyServer,
                    const std::optional<std::string>& proxyPortText) {
  NBRConfig::ConfigurationManager config;
  config.ConnConfig->UDPServerHost = host;
  config.ConnConfig->UDPServerPort = port;
  // Port 0 means no proxy: the proxy settings then stay as the manager made them, and proxyServer
  // and proxyPortText are ignored.
  if (proxyPort > 0) {
    config.ConnConfig->UseProxy = true;
    config.ConnConfig->ProxyServer = proxyServer;
    // The text replaces the number as given, so a test can write a port that is not a number.
    config.ConnConfig->ProxyPort = proxyPortText.value_or(std::to_string(proxyPort));
  }
  // The test's own file, made anew: a manager writes over no file it never read.
  std::filesystem::remove(folder / "app.config");
  if (!config.Save((folder / "app.config").string())) throw std::runtime_error("app.config was not written");
}

namespace {
// The system Python carries pyftpdlib; a shim in PATH may not.
std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::string PeerScript(const char* name) { return std::string(NBR_SOURCE_DIR) + "/Components/Download/tests/peers/" + name; }
}  // namespace

// The script must print its port and a newline on standard output. The constructor returns only
// after reading it, so Port() is valid from then on.
PeerProcess::PeerProcess(const std::vector<std::string>& argv) {
  int out[2];
  // Close-on-exec keeps both ends out of other children, where a stray writing end would hold back
  // the end of file. The copy made as the child's standard output does not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, a peer that dies early gives an end of file at once instead of a wait
  // for the full time.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The line may arrive in pieces, so reading goes on until the newline. The 60 seconds apply to
  // each wait, not to the whole loop.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 60000) > 0) {
    char buffer[64];
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // atoi stops at the newline and gives 0 for an empty text, so silence, an early end and a line
  // without a number all count as failure.
  port_ = static_cast<std::uint16_t>(std::atoi(line.c_str()));
  if (port_ == 0) throw std::runtime_error("peer did not report its port: " + argv[1]);
}

PeerProcess::~PeerProcess() {
  if (pid_ <= 0) return;
  // SIGKILL cannot be ignored, so the wait below ends even for a peer that hangs; a wait broken
  // off by a signal is repeated.
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

// The base class is built first and copies the address into the arguments; only then is it moved
// into address_.
HttpPeer::HttpPeer(const std::filesystem::path& folder, std::string address, const std::filesystem::path& requestLog,
                   std::uint16_t port)
    : PeerProcess(
          {Python(), PeerScript("http_peer.py"), folder.string(), address, requestLog.string(), std::to_string(port)}),
      address_(std::move(address)) {}

std::string HttpPeer::Url(const std::string& path) const {
  const bool v6 = address_.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + address_ + "]" : address_) + ":" + std::to_string(Port()) + path;
}

namespace {
// Makes a key and a certificate for `address`, good for a day, in `folder`.
std::vector<std::string> HttpsArguments(const std::filesystem::path& folder, const std::string& address) {
  const std::string certificate = (folder / "site-certificate.pem").string(), key = (folder / "site-key.pem").string();
  // The address goes in as a subject alternative name because a client that connects to an IP
  // address checks it there, not against the common name. With -nodes the key has no passphrase,
  // so the peer can load it unattended.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                           "subjectAltName=IP:" + address + " -keyout '" + key + "' -out '" + certificate +
                           "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
  return {Python(), PeerScript("http_peer.py"), "--tls", certificate, key, folder.string(), address};
}
}  // namespace

// The certificate is made while the base class's arguments are built, so it exists before the peer
// starts. certificate_ must name the same file as HttpsArguments does.
HttpsPeer::HttpsPeer(const std::filesystem::path& folder, std::string address)
    : PeerProcess(HttpsArguments(folder, address)),
      address_(std::move(address)),
      certificate_(folder / "site-certificate.pem") {}

std::string HttpsPeer::Url(const std::string& path) const {
  return "https://" + address_ + ":" + std::to_string(Port()) + path;
}

ProxyPeer::ProxyPeer() : PeerProcess({Python(), PeerScript("proxy_peer.py")}) {}

namespace {
std::vector<std::string> ProxyArguments(const std::map<std::string, std::string>& hosts,
                                        const std::filesystem::path& requestLog) {
  std::vector<std::string> argv = {Python(), PeerScript("proxy_peer.py")};
  for (const auto& [name, address] : hosts) {
    argv.push_back("--host");
    argv.push_back(name + "=" + address);
  }
  if (!requestLog.empty()) {
    argv.push_back("--log");
    argv.push_back(requestLog.string());
  }
  return argv;
}
}  // namespace

ProxyPeer::ProxyPeer(const std::map<std::string, std::string>& hosts, const std::filesystem::path& requestLog)
    : PeerProcess(ProxyArguments(hosts, requestLog)), requestLog_(requestLog) {}

ResolverStandIn::ResolverStandIn(const std::filesystem::path& folder) : file_(folder / "resolve") {
  // The file exists from the start with no name listed, so a look-up before the first Answer()
  // finds an empty list.
  WriteFile(file_, "");
}

void ResolverStandIn::Answer(const std::string& name, const std::vector<std::string>& answers) {
  answers_[name] = answers;
  std::string text;
  for (const auto& [listed, its] : answers_) {
    if (its.empty()) continue;
    text += listed;
    for (const std::string& answer : its) text += " " + answer;
    text += "\n";
  }
  // Renamed into place: a look-up meanwhile reads the old answers or the new, never half.
  const std::filesystem::path next = file_.string() + ".next";
  // The new file lies beside the old one because a rename works only within one file system.
  WriteFile(next, text);
  std::filesystem::rename(next, file_);
}

// Reads the record kept beside the list, one name per line for each look-up. Case is ignored, as
// in host names, and a record that does not exist yet counts as 0.
int ResolverStandIn::TimesAsked(const std::string& name) const {
  std::ifstream in(file_.string() + ".asked");
  int times = 0;
  for (std::string line; std::getline(in, line);) times += strcasecmp(line.c_str(), name.c_str()) == 0 ? 1 : 0;
  return times;
}

std::string ResolverStandIn::Module() { return NBR_RESOLVER_STAND_IN; }

namespace {
std::vector<std::string> FtpArguments(const std::filesystem::path& folder, const std::string& user,
                                      const std::string& password, const FtpPeerWay& way) {
  std::vector<std::string> argv = {Python(), PeerScript("ftp_peer.py"), folder.string(), user, password,
                                   "--address", way.address};
  // Options are passed only when set, so a default FtpPeerWay leaves the choice of passive port to
  // the script.
  if (way.passivePort != 0) {
    argv.push_back("--passive-port");
    argv.push_back(std::to_string(way.passivePort));
  }
  if (way.refusesEpsv) argv.push_back("--refuse-epsv");
  if (!way.connectionLog.empty()) {
    argv.push_back("--log");
    argv.push_back(way.connectionLog.string());
  }
  return argv;
}
}  // namespace

FtpPeer::FtpPeer(const std::filesystem::path& folder, const std::string& user, const std::string& password,
                 const FtpPeerWay& way)
    : PeerProcess(FtpArguments(folder, user, password, way)), address_(way.address) {}

std::string FtpPeer::Url(const std::string& path) const {
  return "ftp://" + address_ + ":" + std::to_string(Port()) + path;
}

PasswordAskingProxyPeer::PasswordAskingProxyPeer()
    : PeerProcess({Python(), PeerScript("proxy_peer.py"), "--ask-password"}) {}

// Nothing here throws: if Xvfb is missing or does not report in time, display_ is simply not
// assigned.
XServer::XServer() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  // Xvfb writes the display number it took to this descriptor, once it accepts clients.
  constexpr int kDisplayFd = 3;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's own descriptors close on exec; this copy does not, which is how Xvfb gets it.
  posix_spawn_file_actions_adddup2(&actions, out[1], kDisplayFd);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string fd = std::to_string(kDisplayFd);
  std::vector<char*> args = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>(fd.c_str()),
                             const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                             const_cast<char*>("0"), const_cast<char*>("800x600x24"), nullptr};
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    // A failed spawn may leave any value in pid_, and the destructor signals every positive one.
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
    char buffer[32];
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  // The newline proves that the number is complete, since "9" could be the start of "99". The line
  // "99\n" gives ":99".
  if (line.find('\n') != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0])))
    display_ = ":" + line.substr(0, line.find('\n'));
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  // SIGTERM rather than SIGKILL lets Xvfb remove its lock file and socket, which would otherwise
  // keep the display number taken.
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

// udp_ is built from engine_, so engine_ must be declared before it in the class: members are
// initialised in the order of declaration.
EngineClient::EngineClient(std::uint16_t enginePort, std::string secret)
    : engine_(NBRDownload::UdpEndpoint::Resolve("127.0.0.1", enginePort)),
      udp_(NBRDownload::UdpPort::ForPeer(engine_)),
      secret_(std::move(secret)) {}

// Every call uses a new tag and returns it, so the caller can match a reply to its command.
std::uint32_t EngineClient::Send(const std::string& text, std::int64_t byteLimit) {
  const std::uint32_t tag = ++tag_;
  udp_.SendTo(engine_, NBRDownload::Envelope::Seal(secret_, tag, text, NBRDownload::Envelope::Direction::Command, byteLimit));
  return tag;
}

// Sends the bytes exactly as given, with no seal and without using up a tag.
void EngineClient::SendRaw(const std::string& datagram) { udp_.SendTo(engine_, datagram); }

std::optional<NBRDownload::Envelope::Opened> EngineClient::Receive(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Everything already queued is read before the clock is checked, so even a limit of zero
    // returns a reply that has arrived. Datagrams from another sender, or that do not open as
    // replies under the secret, are dropped and the wait goes on.
    while (auto d = udp_.Receive()) {
      if (!(d->Sender == engine_)) continue;
      if (auto opened = NBRDownload::Envelope::Open(secret_, d->Text, NBRDownload::Envelope::Direction::Reply))
        return opened;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    udp_.WaitReadable(left);
  }
}

bool EngineClient::WaitUntilServing(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each round sends a new probe, because a datagram sent before the engine has bound its port
    // is lost.
    const std::uint32_t last = Send("STATUS");
    if (auto reply = Receive(std::chrono::milliseconds(200))) {
      // The engine answers in order: once the newest probe is answered, none is pending.
      while (reply && reply->Tag != last) reply = Receive(std::chrono::seconds(30));
      return reply.has_value();
    }
  }
  return false;
}

SilentNameAround::SilentNameAround()
    : elsewhere(site.Path(), "127.0.0.2"),
      resolver(resolving.Path()),
      resolvingHere_("NBR_TEST_RESOLVE", resolver.File().string()) {
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  resolver.Answer("silent.test", {"silent"});
  // Comes last because the setting holds for the whole process: if an earlier step throws, the
  // destructor does not run and could not take it back.
  NBRDownload::SetElsewhereForTesting("127.0.0.2");
}

SilentNameAround::~SilentNameAround() { NBRDownload::SetElsewhereForTesting(""); }

std::string SilentNameAround::Site(const std::string& host) const {
  return "http://" + host + ":" + std::to_string(elsewhere.Port());
}

}  // namespace NBRDownloadTest
