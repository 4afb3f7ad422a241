#pragma once
// One download with libcurl into a file, run on a worker thread. The content goes to a
// temporary file beside the target and replaces the target only when the transfer has
// succeeded, so a failure, an interrupt or a "not modified" answer keeps the old file.
// Its hops (route, redirects and where they may lead) are the download component's walk's.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "ProxyChoice.h"
#include "TransferAllowance.h"

namespace NBRDLE {

struct TransferRequest {
  std::string URL;  // http, https or ftp
  std::filesystem::path Target;
  // Unix seconds (UTC): sent with an http download, and held against an ftp file it redirects to.
  std::optional<std::int64_t> IfModifiedSince;
  std::string Username;                         // used only when both are set
  std::string Password;
  std::vector<std::string> HeaderLines;  // extra request headers, one a line
  std::optional<NBRDownload::WebProxy> Proxy;  // for http and https; without it the environment's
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
  // The schemes the address and every redirect may use.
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
  // Called on the worker thread whenever new bytes have arrived, except for an ftp address.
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
  // The sinks of the walk, on the worker thread.
  bool OnHeader(std::string_view line);
  bool OnWrite(const char* data, size_t bytes);
  bool OnProgress(std::int64_t received, std::int64_t total);

  TransferRequest request_;
  ProgressHandler onProgress_;
  std::atomic<bool> interrupted_{false};
  // The download's own address is ftp: it reports no progress, counts no bytes and keeps the
  // date it was sent with, whichever way its answer comes (an HTTP proxy's included).
  bool ftpAddress_ = false;
  std::int64_t lastReported_ = -1;
  std::string statusLine_;
  FILE* out_ = nullptr;
  std::int64_t written_ = 0;
  bool tooLarge_ = false;
  std::chrono::steady_clock::time_point started_{};
  std::int64_t received_ = 0;
  bool tooSlow_ = false;
};

}  // namespace NBRDLE
