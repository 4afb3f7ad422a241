// The client's fetch holds its whole bound through every hop and look-up of the walk. This
// program answers its own look-ups through the resolver stand-in built into it (names a test
// lists; every other name, and all while NBR_TEST_RESOLVE is unset, the real resolver's).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "CurlLibrary.h"
#include "Peers.h"
#include "Utils.h"
#include "WebGet.h"

namespace NBRClient {
namespace {

using namespace NBRDownloadTest;

// The whole bound ends a fetch by then, and only the whole bound's passing is told as it: through
// a proxy, a redirect from a site elsewhere to a name the resolver never answers ends by the
// fetch's bound, not after the judging look-up's own 30 s; a direct look-up that takes its
// connect time-out well before the bound fails in libcurl's words, not as the bound's.
TEST(WebGetTest, OnlyTheWholeBoundIsToldAsTheWholeBound) {
  const NBRDownloadTest::SilentNameAround around;
  const struct {
    const char* name;
    std::string url;
    bool proxied;
    long connectSeconds;
    std::chrono::seconds total;
    bool overdue;
    std::string words;
  } rows[] = {
      {"a proxied redirect's name, the bound first",
       around.Site() + "/redirect?to=" + NBRDownload::Utils::URLEncode(around.Site("silent.test") + "/w.xml"),
       true, 30, std::chrono::seconds(2), true, "did not end within the 2 seconds it was given"},
      {"a direct look-up, its connect time-out first", around.Site("silent.test") + "/w.xml", false, 1,
       std::chrono::seconds(20), false, "Resolving timed out"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WebGetRequest request;
    request.Walk.URL = row.url;
    if (row.proxied) request.Walk.Proxy = NBRDownload::WebProxy{around.ProxyAt(), 0, {}, {}};
    request.Walk.ConnectSeconds = row.connectSeconds;
    request.MaxBytes = 1024 * 1024;
    request.Total = row.total;
    const std::atomic<bool> never{false};
    const auto started = std::chrono::steady_clock::now();
    const WebGetReply reply = WebGet(Curl("WebGetTest"), request, never);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(reply.TimedOut, row.overdue) << reply.Outcome.Description;
    EXPECT_EQ(reply.Outcome.Code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_NE(reply.Outcome.Description.find(row.words), std::string::npos) << reply.Outcome.Description;
    EXPECT_TRUE(reply.Body.empty());
    EXPECT_GE(took, std::min<std::chrono::steady_clock::duration>(row.total, std::chrono::seconds(row.connectSeconds)) -
                        std::chrono::milliseconds(50));
    EXPECT_LT(took, std::chrono::seconds(10));
  }
  EXPECT_GT(around.resolver.TimesAsked("silent.test"), 0);
}

}  // namespace
}  // namespace NBRClient
