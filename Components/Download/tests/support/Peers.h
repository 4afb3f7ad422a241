#pragma once
// Real peers on loopback for the download tests: a temporary program folder, HTTP and FTP
// servers in Python, and a client that talks to a real engine.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Envelope.h"
#include "ThisHost.h"
#include "UdpPort.h"

namespace NBRDownloadTest {

// The run-time error number that `f` raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& f);

// A folder of its own for one test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  // Under `base` instead of the system's temporary folder.
  explicit TempFolder(const std::filesystem::path& base);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

// A UDP port that nobody held a moment ago, outside the range of system-assigned ports.
std::uint16_t FreeUdpPort();

// Where the built programs are.
std::filesystem::path EngineProgram();
// The engine built with the seams only tests set (DLE/tests/support/EngineSeams.h).
std::filesystem::path EngineForTestsProgram();

// An engine program that ends at once with `status`, written into `folder` as NBRDLE.
std::filesystem::path ProgramThatEndsAtOnce(const std::filesystem::path& folder, int status);

// An engine program that cannot be run at all, and the launcher's reason for it.
struct UnrunnableProgram {
  const char* name;
  std::filesystem::path program;
  std::string reason;
};
// Made in `folder`: a program that is not there, a file without an execute bit, a folder, a
// script whose first line names an interpreter that is not there.
std::vector<UnrunnableProgram> UnrunnablePrograms(const std::filesystem::path& folder);

// An app.config whose connection settings point at host and port, with the proxy setting on
// and pointed at proxyPort on `proxyServer` when that is above 0 (the port setting written as
// `proxyPortText` where one is given).
void WriteAppConfig(const std::filesystem::path& folder, const std::string& host, std::uint16_t port,
                    std::uint16_t proxyPort = 0, const std::string& proxyServer = "127.0.0.1",
                    const std::optional<std::string>& proxyPortText = std::nullopt);

// A child process whose first output line is the port it listens on; ended with the test.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& argv);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

class HttpPeer : public PeerProcess {
 public:
  // Listens on `address`, a loopback address (IPv4 or IPv6), on `port` where that is given
  // (another peer's port on another address), and adds the path of every request to
  // `requestLog`, a line each before it answers, where that is given.
  explicit HttpPeer(const std::filesystem::path& folder, std::string address = "127.0.0.1",
                    const std::filesystem::path& requestLog = {}, std::uint16_t port = 0);
  std::string Url(const std::string& path) const;

 private:
  std::string address_;
};

// An HTTPS site on `address` (IPv4) giving HttpPeer's answers, with a certificate for that
// address made for it in `folder` at the start, which a client trusts through CertificateFile().
class HttpsPeer : public PeerProcess {
 public:
  HttpsPeer(const std::filesystem::path& folder, std::string address);
  std::string Url(const std::string& path) const;
  std::filesystem::path CertificateFile() const { return certificate_; }

 private:
  std::string address_;
  std::filesystem::path certificate_;
};

// A proxy on 127.0.0.1, one port for every kind: a forward HTTP proxy that asks the host of a
// request's whole address itself and tunnels a CONNECT, a SOCKS5 proxy (no authentication,
// CONNECT) that resolves a name it is given itself and takes an address as given, and a SOCKS4
// proxy (CONNECT), which takes IPv4 addresses alone.
class ProxyPeer : public PeerProcess {
 public:
  ProxyPeer();
  // Connects a name in `hosts` to its address instead of resolving it (the proxy's own view of
  // names, apart from the engine's), and adds each target, as the client named it, to
  // `requestLog` a line each before connecting, where that is given: an HTTP request's whole
  // address as its first line held it, "<host>:<port>" of a SOCKS one.
  explicit ProxyPeer(const std::map<std::string, std::string>& hosts, const std::filesystem::path& requestLog = {});
  const std::filesystem::path& RequestLog() const { return requestLog_; }

 private:
  std::filesystem::path requestLog_;
};

// Answers a test writes for the resolver of a program it starts. The program is started with
// LD_PRELOAD=Module(), NBR_TEST_RESOLVE=File(), and ASAN_OPTIONS ending in
// ":verify_asan_link_order=0" where it is built with the address sanitizer. Names not answered
// here go to the real resolver.
class ResolverStandIn {
 public:
  // The file of answers, kept in `folder`; no name is answered until Answer says so.
  explicit ResolverStandIn(const std::filesystem::path& folder);
  // The Nth look-up of `name` (any case) gets the Nth of `answers`, the last repeating; the
  // count starts again when a name's answers change. An answer is a comma-separated list of
  // numeric addresses ("127.0.0.2", "127.0.0.1,::1"), "none" (no such name) or "silent" (the
  // look-up never ends); none at all takes the name off. Rewrites the file at once, for the
  // program's next look-up.
  void Answer(const std::string& name, const std::vector<std::string>& answers);
  std::filesystem::path File() const { return file_; }
  // How often programs looked `name` (any case) up since the start.
  int TimesAsked(const std::string& name) const;
  // The built module to preload.
  static std::string Module();

 private:
  std::filesystem::path file_;
  std::map<std::string, std::vector<std::string>> answers_;
};

// How an FTP peer serves where not plainly on 127.0.0.1.
struct FtpPeerWay {
  std::string address = "127.0.0.1";
  std::uint16_t passivePort = 0;  // the one port of its data connections, where given
  bool refusesEpsv = false;       // answers EPSV 500, so the client falls back to PASV
  std::filesystem::path connectionLog;  // a line for every connection it takes, before its greeting
};

// `user` "anonymous" takes any password.
class FtpPeer : public PeerProcess {
 public:
  FtpPeer(const std::filesystem::path& folder, const std::string& user, const std::string& password,
          const FtpPeerWay& way = {});
  std::string Url(const std::string& path) const;

 private:
  std::string address_;
};

// A forward proxy on 127.0.0.1 that answers every request, CONNECT too, 407: it asks for a
// user name and password and takes none.
class PasswordAskingProxyPeer : public PeerProcess {
 public:
  PasswordAskingProxyPeer();
};

// An X server of the test's own (Xvfb, on a display number it picks itself), for what only a
// real display shows. Display() is ":N", or empty when no X server could be started here.
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// For a test program that answers its own look-ups through the resolver stand-in built into it:
// a site elsewhere (127.0.0.2, taken for another machine while this lives) serving w.xml, a
// forward and SOCKS proxy, and "silent.test", a name whose look-up never ends.
class SilentNameAround {
 public:
  SilentNameAround();
  ~SilentNameAround();
  SilentNameAround(const SilentNameAround&) = delete;
  SilentNameAround& operator=(const SilentNameAround&) = delete;
  // "http://127.0.0.2:P" of the site, or of `host` at the site's port.
  std::string Site(const std::string& host = "127.0.0.2") const;
  std::string ProxyAt() const { return "127.0.0.1:" + std::to_string(proxy.Port()); }

  TempFolder site, resolving;
  HttpPeer elsewhere;
  ProxyPeer proxy;
  ResolverStandIn resolver;

 private:
  NBRDLETest::ScopedEnv resolvingHere_;
};

// The client's end of a real engine: sealed commands out, opened replies in.
class EngineClient {
 public:
  EngineClient(std::uint16_t enginePort, std::string secret);
  // Sealed with a byte limit when `byteLimit` is above 0.
  std::uint32_t Send(const std::string& text, std::int64_t byteLimit = 0);
  void SendRaw(const std::string& datagram);
  // The next reply from the engine, or nothing after `limit`.
  std::optional<NBRDownload::Envelope::Opened> Receive(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Probes with "STATUS" until the engine answers.
  bool WaitUntilServing(std::chrono::milliseconds limit = std::chrono::seconds(60));
  NBRDownload::UdpEndpoint Local() const { return udp_.LocalEndpoint(); }

 private:
  NBRDownload::UdpEndpoint engine_;
  NBRDownload::UdpPort udp_;
  std::string secret_;
  std::uint32_t tag_ = 100;
};

}  // namespace NBRDownloadTest
