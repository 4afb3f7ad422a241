// The client's fetch holds its whole bound through every hop and look-up of the walk. This
// program answers its own look-ups through the resolver stand-in built into it (names a test
// lists; every other name, and all while NBR_TEST_RESOLVE is unset, the real resolver's).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "CurlLibrary.h"
#include "EngineSeams.h"
#include "Peers.h"
#include "ThisHost.h"
#include "Utils.h"
#include "WebGet.h"

namespace NBRClient {
namespace {

using namespace NBRDownloadTest;

// Through a proxy, a redirect from a site elsewhere to a name the resolver never answers ends
// by the fetch's bound, not after the judging look-up's own 30 s.
TEST(WebGetTest, TheWholeBoundHoldsWhileAProxiedRedirectsNameIsLookedUp) {
  TempFolder site, resolving;
  WriteFile(site.Path() / "w.xml", "<warnings/>");
  HttpPeer elsewhere(site.Path(), "127.0.0.2");
  ProxyPeer proxy;
  ResolverStandIn resolver(resolving.Path());
  resolver.Answer("silent.test", {"silent"});
  const NBRDLETest::ScopedEnv resolvingHere("NBR_TEST_RESOLVE", resolver.File().string());
  NBRDownload::SetElsewhereForTesting("127.0.0.2");
  const std::string port = std::to_string(elsewhere.Port());
  WebGetRequest request;
  request.Walk.URL = "http://127.0.0.2:" + port + "/redirect?to=" +
                     NBRDownload::Utils::URLEncode("http://silent.test:" + port + "/w.xml");
  request.Walk.Proxy = NBRDownload::WebProxy{"127.0.0.1:" + std::to_string(proxy.Port()), 0, {}, {}};
  request.Walk.ConnectSeconds = 30;
  request.MaxBytes = 1024 * 1024;
  request.Total = std::chrono::seconds(2);
  const std::atomic<bool> never{false};
  const auto started = std::chrono::steady_clock::now();
  const WebGetReply reply = WebGet(Curl("WebGetTest"), request, never);
  const auto took = std::chrono::steady_clock::now() - started;
  NBRDownload::SetElsewhereForTesting("");
  EXPECT_TRUE(reply.TimedOut) << reply.Outcome.Description;
  EXPECT_EQ(reply.Outcome.Code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_TRUE(reply.Body.empty());
  EXPECT_GT(resolver.TimesAsked("silent.test"), 0);
  EXPECT_GE(took, std::chrono::milliseconds(1950));
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace NBRClient
