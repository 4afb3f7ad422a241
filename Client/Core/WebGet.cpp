/*
 * Fetches one web document into memory and reads the proxy settings for such fetches. WebGet sets
 * the limits on a curl handle, lets WalkHops drive the transfer through two callbacks, and turns
 * the outcome into a reply.
 */
#include "WebGet.h"

#include <vector>

#include "ClientContext.h"
#include "Console.h"

namespace NBRClient {

WebGetReply WebGet(const NBRDownload::CurlApi& curl, const WebGetRequest& request, const std::atomic<bool>& cancel) {
  WebGetReply reply;
  CURL* handle = curl.EasyInit();
  if (!handle) {
    reply.Outcome.Code = CURLE_OUT_OF_MEMORY;
    reply.Outcome.Description = "Out of memory";
    return reply;
  }
  curl.EasySetopt(handle, CURLOPT_CONNECTTIMEOUT, request.Walk.ConnectSeconds);
  curl.EasySetopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxBytes));

  // The walk holds the whole bound, each hop and each look-up it makes included.
  NBRDownload::WebRequest walk = request.Walk;
  // Set on a copy, as the request is const; the steady clock keeps the bound independent of
  // changes to the system time.
  walk.Deadline = std::chrono::steady_clock::now() + request.Total;
  NBRDownload::WebSinks sinks;
  sinks.Header = [&request](std::string_view line) { return !request.Header || request.Header(line); };
  sinks.Body = [&](const char* data, std::size_t size) {
    // Tested before appending, so the body never exceeds the cap: with 900 of 1000 bytes held, a
    // piece of 101 is refused whole.
    if (static_cast<std::int64_t>(reply.Body.size() + size) > request.MaxBytes) {
      reply.TooLarge = true;
      return false;
    }
    reply.Body.append(data, size);
    if (request.Received) request.Received->store(static_cast<std::int64_t>(reply.Body.size()));
    return true;
  };
  reply.Outcome = NBRDownload::WalkHops(curl, handle, walk, sinks, cancel);
  curl.EasyCleanup(handle);
  if (reply.Outcome.Code == CURLE_FILESIZE_EXCEEDED) reply.TooLarge = true;
  reply.TimedOut = reply.Outcome.Overdue;
  // A walk that failed midway may have left part of a body.
  if (reply.Outcome.Code != CURLE_OK) reply.Body.clear();
  return reply;
}

std::optional<NBRDownload::WebProxy> ConfiguredProxy(const NBRConfig::ConnConfig* connection) {
  std::vector<std::string> refusals;
  std::optional<NBRDownload::WebProxy> proxy = NBRDownload::ConfiguredProxy(connection, &refusals);
  // Read for every picture, legend and update check: told once, not with each.
  ClientContext& context = ClientContext::Instance();
  // The console is tested first, so a refusal is not marked as told while there is nowhere to tell
  // it.
  for (const std::string& refusal : refusals)
    if (Console* console = context.GetConsole(); console && context.ReportOnce(refusal))
      console->OutputError("Settings", Platform::InvalidArgument, refusal);
  return proxy;
}

}  // namespace NBRClient
