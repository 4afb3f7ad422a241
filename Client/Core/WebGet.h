#pragma once
// The client's one way of fetching from the web into memory: every hop walked by the download
// component (HopWalk.h, which owns the route, the redirects and the judgement of each hop),
// the body capped, the whole walk bounded in time and cancelled from another thread. Runs on
// any thread once Curl() has opened libcurl on the window thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ConnConfig.h"
#include "HopWalk.h"

namespace NBRClient {

// Redirects a legend or the version file may take: no site that serves them needs more.
inline constexpr int kDocumentRedirects = 5;

struct WebGetRequest {
  NBRDownload::WebRequest Walk;
  std::int64_t MaxBytes = 0;
  // For the whole walk, every hop and look-up included.
  std::chrono::milliseconds Total{60000};
  // Each header line of the reply (the response not followed), as it came; false ends the get.
  std::function<bool(std::string_view line)> Header;
  // Counts the body's bytes as they arrive, where given.
  std::atomic<std::int64_t>* Received = nullptr;
};

struct WebGetReply {
  NBRDownload::WebOutcome Outcome;
  std::string Body;  // empty unless the walk ended well
  bool TooLarge = false;
  // The whole bound (Total) passed; a hop's connect time-out before it is a failure in
  // libcurl's words.
  bool TimedOut = false;
};

[[nodiscard]] WebGetReply WebGet(const NBRDownload::CurlApi& curl, const WebGetRequest& request,
                                 const std::atomic<bool>& cancel);

// The proxy the connection settings name (NBRDownload::ConfiguredProxy, the engine's reader),
// a port setting that is no port number told in the console once for each value it takes.
// On the window thread.
std::optional<NBRDownload::WebProxy> ConfiguredProxy(const NBRConfig::ConnConfig* connection);

}  // namespace NBRClient
