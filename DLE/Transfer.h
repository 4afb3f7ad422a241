#pragma once
// One download with libcurl into a file, run on a worker thread. The content goes to a
// temporary file beside the target and replaces the target only when the transfer has
// succeeded, so a failure, an interrupt or a "not modified" answer keeps the old file.
// A data site not on this machine cannot lead the engine to one that is: a redirect from it
// to a loopback address (or another of this machine's own) is refused with the reason, judged
// by the connection it opens or, through a proxy, by the address it names before it is asked.
#include <curl/curl.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TransferAllowance.h"

namespace NBRDLE {

struct ProxySettings {
  std::string Server;
  long Port = 0;
  std::string Username;
  std::string Password;
};

struct TransferRequest {
  std::string URL;  // http, https or ftp
  std::filesystem::path Target;
  std::optional<std::int64_t> IfModifiedSince;  // Unix seconds (UTC); HTTP only
  std::string Username;                         // used only when both are set
  std::string Password;
  std::vector<std::string> HeaderLines;  // extra request headers, one a line
  std::optional<ProxySettings> Proxy;
  // Below LowSpeedBytesPerSecond for TimeoutSeconds is an error: a server that trickles a few
  // bytes a second must not hold the engine (and every download queued behind it) for ever.
  long TimeoutSeconds = 90;
  long LowSpeedBytesPerSecond = 100;
  // A transfer that takes longer than this for what it has received, or longer than its bound
  // whatever it received, is an error too: a server that keeps just above the speed limit
  // must not hold the engine, and the storm feeds queued behind it, for hours.
  NBRDownload::TransferAllowance Allowance;
  // A larger body is an error, also one that never ends or states no length.
  std::int64_t MaxBytes = 1'000'000'000;
  std::string Agent = "Nimbrel";
  // The schemes libcurl may use, for the address and for every redirect.
  std::string Protocols = "http,https,ftp";
};

struct TransferResult {
  enum class Outcome { Complete, NotModified, Failed };
  Outcome Result = Outcome::Failed;
  int ErrorNumber = 0;
  std::string Description;
  std::optional<std::int64_t> LastModified;  // Unix seconds (UTC) from the final response
  std::int64_t ContentLength = 0;            // of the final response; 0 when it gave none
};

class Transfer {
 public:
  // Called on the worker thread whenever new bytes of an HTTP response have arrived.
  using ProgressHandler = std::function<void(std::int64_t received, std::int64_t total)>;

  Transfer(TransferRequest request, ProgressHandler onProgress);

  // Runs the whole transfer on the calling thread.
  TransferResult Run();
  // Ends a running transfer from any thread; it then fails with the interrupt number.
  void Interrupt() { interrupted_.store(true); }

  // Splits header text into lines, dropping empty ones, which would end the header block.
  static std::vector<std::string> HeaderLinesOf(const std::string& text);
  // The scheme part of an address in lower case ("http:" for "HTTP://host/"), as the
  // protocol checks it: the text before the first "/".
  static std::string SchemeOf(const std::string& url);

 private:
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int OnTransferInfo(void* self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t, std::int64_t);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  // Judges a redirect's target (its Location) where it is fetched through a proxy; false, with
  // the reason kept, where it leads from a site elsewhere to this machine.
  bool RedirectAllowed(const std::string& location);
  // Through a proxy the download's own address is known only as written: its place is taken
  // from it.
  void PlaceProxiedOrigin();

  TransferRequest request_;
  ProgressHandler onProgress_;
  std::atomic<bool> interrupted_{false};
  bool isHttp_ = false;
  std::int64_t lastReported_ = -1;
  std::string statusLine_;
  int responseCode_ = 0;  // of the response whose header arrives
  CURL* handle_ = nullptr;
  FILE* out_ = nullptr;
  std::int64_t written_ = 0;
  bool tooLarge_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::int64_t received_ = 0;
  bool tooSlow_ = false;
  // The download's own address (the first this transfer connected to, or through a proxy the
  // one it names), whether it is on this machine, and why a redirect was refused.
  std::string firstAddress_;
  bool firstOnThisMachine_ = false;
  std::string refusedConnection_;
  std::optional<std::string> programProxy_;  // the proxy setting handed to libcurl
  bool throughProxy_ = false;                // what is fetched now goes through a proxy
  std::string proxiedHost_;                  // the download's own host, where it went through one
};

}  // namespace NBRDLE
